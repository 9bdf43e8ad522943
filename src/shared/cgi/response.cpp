#include "shared/cgi/cgi.h"
#include "shared/console/console.h"

namespace cgi {

int WriteResponseHeader() {
  return console::ConsolePrint(console::kStandardOutput, "%s", kResponseHeader);
}

}  // namespace cgi
