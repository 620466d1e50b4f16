/*
 * Turns VM start options into the JavaVMOption array that JNI_CreateJavaVM takes. Each setting
 * renders its own option string through text(). JvmStartOptions keeps clones of the added settings
 * in the order they were added. createJavaOptions copies each text into a fresh heap buffer, and
 * destroyJavaOptions must be called on the same list, because it frees m_settings.size() entries.
 */
#include "bridge/jvm_settings.h"

#include <cstring>

JvmPropertySetting::JvmPropertySetting(std::string name, std::string value)
    : m_name(std::move(name))
    , m_value(std::move(value))
{
}

std::string JvmPropertySetting::text() const
{
    // For name "java.class.path" and value "/lib" this yields "-Djava.class.path=/lib"; neither
    // part is quoted or escaped.
    return "-D" + m_name + "=" + m_value;
}

std::unique_ptr<JvmSetting> JvmPropertySetting::clone() const
{
    return std::make_unique<JvmPropertySetting>(*this);
}

JvmVerboseSetting::JvmVerboseSetting(std::string first, std::string second)
    : m_components {std::move(first), std::move(second)}
{
}

std::string JvmVerboseSetting::text() const
{
    std::string result = "-verbose:";
    // Commas go only between components, so "jni" and "class" give "-verbose:jni,class".
    for (size_t i = 0; i < m_components.size(); ++i) {
        if (i > 0) {
            result += ',';
        }
        result += m_components[i];
    }
    return result;
}

std::unique_ptr<JvmSetting> JvmVerboseSetting::clone() const
{
    return std::make_unique<JvmVerboseSetting>(*this);
}

void JvmStartOptions::add(const JvmSetting& setting)
{
    m_settings.push_back(setting.clone());
}

JavaVMOption* JvmStartOptions::createJavaOptions() const
{
    // The trailing () zero-fills every entry. If text() or new throws partway through,
    // destroyJavaOptions meets null optionString pointers for the entries not yet reached, and
    // delete[] on null does nothing.
    auto* options = new JavaVMOption[m_settings.size()]();
    try {
        for (size_t i = 0; i < m_settings.size(); ++i) {
            const std::string text = m_settings[i]->text();
            options[i].optionString = new char[text.size() + 1];
            std::memcpy(options[i].optionString, text.c_str(), text.size() + 1);
            options[i].extraInfo = m_settings[i]->extraInfo();
        }
    } catch (...) {
        destroyJavaOptions(options);
        throw;
    }
    return options;
}

void JvmStartOptions::destroyJavaOptions(JavaVMOption* options) const
{
    if (!options) {
        return;
    }
    for (size_t i = 0; i < m_settings.size(); ++i) {
        delete[] options[i].optionString;
    }
    delete[] options;
}
