// Start options of the Java VM and the list that turns them into the
// JavaVMOption array of JNI_CreateJavaVM.
#pragma once

#include <jni.h>

#include <memory>
#include <string>
#include <vector>

// One VM start option.
class JvmSetting {
public:
    virtual ~JvmSetting() = default;
    // The option string handed to the VM.
    virtual std::string text() const = 0;
    // The extraInfo pointer of the JNI option.
    virtual void* extraInfo() const = 0;
    virtual std::unique_ptr<JvmSetting> clone() const = 0;

protected:
    JvmSetting() = default;
    JvmSetting(const JvmSetting&) = default;
    JvmSetting& operator=(const JvmSetting&) = default;
};

// A system property: "-D" name "=" value.
class JvmPropertySetting final : public JvmSetting {
public:
    JvmPropertySetting(std::string name, std::string value);

    std::string text() const override;
    void* extraInfo() const override { return nullptr; }
    std::unique_ptr<JvmSetting> clone() const override;

    std::string name() const { return m_name; }
    std::string value() const { return m_value; }

private:
    std::string m_name;
    std::string m_value;
};

// "-verbose:" followed by the components joined by ",".
class JvmVerboseSetting final : public JvmSetting {
public:
    static constexpr const char* kJni = "jni";
    static constexpr const char* kClass = "class";

    JvmVerboseSetting(std::string first, std::string second);

    std::string text() const override;
    void* extraInfo() const override { return nullptr; }
    std::unique_ptr<JvmSetting> clone() const override;

private:
    std::vector<std::string> m_components;
};

// An ordered list of start options. The list keeps clones of what it is
// given; copies of the list share them.
class JvmStartOptions {
public:
    void add(const JvmSetting& setting);
    size_t size() const { return m_settings.size(); }
    const JvmSetting& at(size_t index) const { return *m_settings.at(index); }

    // A new array with one option per entry, in list order, each option
    // string a heap copy of the entry's text. Free it with
    // destroyJavaOptions.
    JavaVMOption* createJavaOptions() const;
    void destroyJavaOptions(JavaVMOption* options) const;

private:
    std::vector<std::shared_ptr<const JvmSetting>> m_settings;
};
