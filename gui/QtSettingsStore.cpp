#include "QtSettingsStore.h"

#include <QCoreApplication>

namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QtSettingsStore::QtSettingsStore()
    : settings_(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                QCoreApplication::applicationName()) {}

std::string QtSettingsStore::Get(std::string_view key, std::string_view fallback) const {
    std::lock_guard lock(mutex_);
    const QVariant value = settings_.value(FromUtf8(key));
    if (!value.isValid()) return std::string(fallback);
    return value.toString().toStdString();
}

void QtSettingsStore::Set(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    settings_.setValue(FromUtf8(key), FromUtf8(value));
    // The recent files are written during a load; keep them even if the program
    // does not end normally.
    settings_.sync();
}
