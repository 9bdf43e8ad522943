/*
 * Runs the generator and returns its exit code; fatal errors exit inside it.
 */
#include "generator/generator.h"

int main(int argc, char** argv) { return generator::RunGenerator(argc, argv); }
