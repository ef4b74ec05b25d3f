// The engine's settings store backed by QSettings in the platform's native
// format (an INI file under XDG_CONFIG_HOME on Linux), under the organisation
// and application names set on the QCoreApplication.
#pragma once

#include <QSettings>

#include "core/Settings.h"

class QtSettingsStore : public ostrel::SettingsStore {
  public:
    QtSettingsStore();
    std::string Get(std::string_view key, std::string_view fallback = {}) const override;
    void Set(std::string_view key, std::string_view value) override;

  private:
    QSettings settings_;
};
