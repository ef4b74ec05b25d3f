// The engine's settings store backed by QSettings in the platform's native
// format (an INI file under XDG_CONFIG_HOME on Linux), under the organisation
// and application names set on the QCoreApplication. A load writes the recent
// files from its worker thread, so every access holds a lock.
#pragma once

#include <QSettings>
#include <mutex>

#include "core/Settings.h"

class QtSettingsStore : public ostrel::SettingsStore {
  public:
    QtSettingsStore();
    std::string Get(std::string_view key, std::string_view fallback = {}) const override;
    void Set(std::string_view key, std::string_view value) override;

  private:
    mutable std::mutex mutex_;
    QSettings settings_;
};
