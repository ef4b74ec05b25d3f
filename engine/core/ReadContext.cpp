#include "core/ReadContext.h"

#include <new>

namespace ostrel {

ReadContext::ReadContext(Host* progress_host, const std::string& code_page, NumberFormat n)
    : numbers(std::move(n)), progress(progress_host), ansi(code_page) {}

ReadContext::~ReadContext() = default;

void ChangeLoadInfo(ReadContext& ctx, const std::string& stage) {
    // What the stage records is about what it reads.
    ctx.diagnostics.SetScope(stage);
    if (ctx.stage_started) ctx.stage_started(stage);
}

bool RunReadStages(ReadContext& ctx, std::initializer_list<ReadStage> stages) {
    // Each stage names what it records; after the reading, the scope before.
    const Diagnostics::Scope scope(ctx.diagnostics, ctx.diagnostics.GetScope());
    const char* current = "";
    try {
        for (const ReadStage& stage : stages) {
            current = stage.name;
            ChangeLoadInfo(ctx, stage.name);
            stage.read();
        }
        return true;
    } catch (const std::bad_alloc&) {
        try {
            ctx.diagnostics.Add(Diagnostic::Note(
                DiagnosticKind::Damage,
                std::string("Not enough memory to read the counts of the stage ") + current));
        } catch (const std::bad_alloc&) {
        }
        return false;
    }
}

}  // namespace ostrel
