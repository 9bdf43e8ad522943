// The answer of a CGI process: the serving layer alone writes standard output.
#include "platform/served_answer.h"

#include <string>

#include "platform/folder_names.h"

namespace platform {

int AnswerCgiRequest(const RequestAnswer& answer) {
  const ByteSink errors = StandardError();
  File output = DetachStandardOutput();
  if (!output.IsOpen()) {
    errors(ProgramName() + ": standard output cannot be written\n");
    return 1;
  }
  const int exitCode = answer(GetEnvironment, FileSink(output), errors);
  if (output.WriteError() != 0) errors(ProgramName() + ": the answer could not be written whole\n");
  return exitCode;
}

}  // namespace platform
