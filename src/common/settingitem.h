#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

QSettings *appSettings(); // the process-wide settings object (AppConfig::settings)

// One INI key with its typed default. Holds no cached value: every read and write goes to the
// process-wide settings object, which writes the file later (sync or process end).
template <typename T>
struct SettingItem {
    QString key;
    T defaultValue{};

    T value() const
    {
        QSettings *s = appSettings();
        if (!s)
            return defaultValue;
        QVariant v = s->value(key, QVariant::fromValue(defaultValue));
        if (v.metaType() == QMetaType::fromType<T>())
            return v.value<T>();
        if (!v.convert(QMetaType::fromType<T>()))
            return T{};
        return v.value<T>();
    }

    void setValue(const T &v) const
    {
        if (QSettings *s = appSettings())
            s->setValue(key, QVariant::fromValue(v));
    }
};
