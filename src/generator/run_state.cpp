/*
 * Keeps one process-wide set of run objects and hands them out by reference; the engine takes the
 * addresses of three, so it is defined after them.
 */
#include "generator/run_state.h"

namespace generator {
namespace {
RunState runState;
config::Settings settings;
maxbase::AreaTable areaTable;
maxbase::FileTable fileTable;
tmpl::TemplateEngine engine({&settings, &areaTable, &fileTable});
}  // namespace

RunState& Run() { return runState; }
config::Settings& Settings() { return settings; }
maxbase::AreaTable& Areas() { return areaTable; }
maxbase::FileTable& Files() { return fileTable; }
tmpl::TemplateEngine& Engine() { return engine; }

}  // namespace generator
