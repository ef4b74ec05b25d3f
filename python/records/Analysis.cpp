#include "Analysis.h"

#include <map>

#include "Report.h"
#include "app/LoadFlow.h"
#include "signatures/PESignature.h"

namespace ostrel::python {

std::shared_ptr<clsPESignature> SharedSignatures(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<clsPESignature>> loaded;
    std::lock_guard lock(mutex);
    auto& signatures = loaded[path];
    if (!signatures) {
        signatures = std::make_shared<clsPESignature>();
        SilentHost host;
        if (!path.empty()) signatures->Load(path, host);
    }
    return signatures;
}

Analysis::Analysis(std::shared_ptr<clsPESignature> signatures, const OpenOptions& options)
    : host_(options.answer_yes ? MsgAnswer::Yes : MsgAnswer::No), ctx_(host_, settings_) {
    host_.SetEcho(false);
    if (options.load_limit > 0)
        settings_.Set(kSettingLoadLimit, std::to_string(options.load_limit));
    if (signatures) ctx_.signatures = std::move(signatures);
}

void Analysis::Loaded(bool ok) {
    load_messages_ = host_.Messages();
    if (!ok) throw LoadFailure(dump::LoadError(host_));
}

void Analysis::OpenFile(const std::string& path) {
    bool ok = false;
    try {
        ok = LoadData(ctx_, path, false);
    } catch (const std::exception& e) {
        throw LoadFailure(std::string("internal error: ") + e.what());
    }
    Loaded(ok);
}

void Analysis::OpenBytes(const std::string& name, std::vector<uint8_t> bytes) {
    bool ok = false;
    try {
        ok = LoadBytes(ctx_, name, std::move(bytes));
    } catch (const std::exception& e) {
        throw LoadFailure(std::string("internal error: ") + e.what());
    }
    Loaded(ok);
}

const std::string& Analysis::Json() {
    if (!json_) {
        // The report holds the load's messages and those its views raise, as the
        // dump's does, whatever was asked of the analysis before.
        host_.SetMessages(load_messages_);
        dump::JsonParts parts;
        dump::WriteJsonReport(ctx_, host_, parts, dump::ReportViewLimit(ctx_.file.FileSize()));
        std::string text;
        text.reserve(parts.Size() + 1);
        for (const auto& part : parts.parts)
            text += part;
        text += '\n';
        json_ = std::move(text);
    }
    return *json_;
}

std::optional<NodeViewResult> Analysis::View(const std::string& key) {
    const int handle = ctx_.tree.GetKeyNode(key);
    if (!handle) return std::nullopt;
    return ViewOfNode(ctx_, handle);
}

std::optional<Location> Analysis::Where(int64_t offset) {
    return Locate(ctx_, offset);
}

std::shared_ptr<const void> Analysis::ImageOwner() const {
    return ctx_.file.ImageOwner();
}

}  // namespace ostrel::python
