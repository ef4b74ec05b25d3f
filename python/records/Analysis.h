// One file loaded for the Python module: a session of the engine of its own, with
// the dump tool's host (questions answered as the dump answers them), read-only
// once loaded. Callers take `mutex` around every use: views move the session's
// shown state along.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "DumpHost.h"
#include "app/Context.h"
#include "app/Locate.h"
#include "app/NodeViews.h"
#include "core/Settings.h"

namespace ostrel {
class clsPESignature;
}

namespace ostrel::python {

// A file that cannot be loaded, with the dump's message.
class LoadFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct OpenOptions {
    int64_t load_limit = 0;  // 0: the default (40 MB)
    bool answer_yes = true;  // the answer to "Load first 40MB?"
};

// The signature database every analysis shares, read from `path` on first use of
// that path.
std::shared_ptr<clsPESignature> SharedSignatures(const std::string& path);

class Analysis {
  public:
    Analysis(std::shared_ptr<clsPESignature> signatures, const OpenOptions& options);
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    // Load the file or the bytes (named `name`); LoadFailure when they cannot be loaded.
    void OpenFile(const std::string& path);
    void OpenBytes(const std::string& name, std::vector<uint8_t> bytes);

    // The report ostrel-dump --json prints, its line break included.
    const std::string& Json();
    // The view of the node `key`; nothing without such a node.
    std::optional<NodeViewResult> View(const std::string& key);
    std::optional<Location> Where(int64_t offset);
    // The messages the load raised.
    const std::vector<dump::RecordedMessage>& Messages() const { return load_messages_; }
    // What keeps the file image's bytes alive.
    std::shared_ptr<const void> ImageOwner() const;

    Context& ctx() { return ctx_; }
    const Context& ctx() const { return ctx_; }

    std::mutex mutex;

  private:
    void Loaded(bool ok);

    dump::DumpHost host_;
    MemorySettings settings_;
    Context ctx_;
    std::vector<dump::RecordedMessage> load_messages_;
    std::optional<std::string> json_;
};

}  // namespace ostrel::python
