#include "bridge/scenario_call.h"

#include "bridge/client_async.h"
#include "platform/text/codepage.h"

#include <string>

namespace maritu {

namespace {

// Every local reference of the call lives in one frame that is popped
// however the call ends: the calling thread may never return to Java, so
// nothing else would ever free them.
class LocalFrame {
public:
    explicit LocalFrame(JNIEnv* env)
        : m_env(env)
        , m_pushed(env->PushLocalFrame(16) == JNI_OK)
    {
        if (!m_pushed) {
            env->ExceptionClear();
        }
    }
    ~LocalFrame()
    {
        if (m_pushed) {
            m_env->PopLocalFrame(nullptr);
        }
    }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

    bool pushed() const { return m_pushed; }

private:
    JNIEnv* m_env;
    bool m_pushed;
};

// Clears a pending exception; true when there was one.
bool ClearException(JNIEnv* env)
{
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return true;
    }
    return false;
}

// A Java string from code-page-1252 bytes. (NewStringUTF would read them as
// modified UTF-8 and garble or refuse every byte above 0x7F.)
jstring NewStringFromCp1252(JNIEnv* env, const char* text)
{
    const std::u16string utf16 = ptext::FromCp1252(text);
    static_assert(sizeof(jchar) == sizeof(char16_t));
    return env->NewString(reinterpret_cast<const jchar*>(utf16.data()), static_cast<jsize>(utf16.size()));
}

int CallInFrame(JNIEnv* env, const char* const texts[4])
{
    jclass sendClass = env->FindClass("Send");
    if (!sendClass) {
        ClearException(env);
        return kClassNotFound;
    }
    jmethodID scenario = env->GetStaticMethodID(sendClass, "scenario_1", "([Ljava/lang/String;)I");
    if (!scenario) {
        ClearException(env);
        return kMethodNotFound;
    }
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass) {
        ClearException(env);
        return kJniException;
    }
    jobjectArray arguments = env->NewObjectArray(4, stringClass, nullptr);
    if (!arguments) {
        ClearException(env);
        return kJniException;
    }
    for (jsize i = 0; i < 4; ++i) {
        jstring text = NewStringFromCp1252(env, texts[i]);
        if (!text) {
            ClearException(env);
            return kJniException;
        }
        env->SetObjectArrayElement(arguments, i, text);
        if (ClearException(env)) {
            return kJniException;
        }
    }
    const jint result = env->CallStaticIntMethod(sendClass, scenario, arguments);
    if (ClearException(env)) {
        return kJniException;
    }
    return result < 0 ? result : kSuccess;
}

} // namespace

int CallScenario(JNIEnv* env, const char* const texts[4])
{
    LocalFrame frame(env);
    if (!frame.pushed()) {
        return kJniException;
    }
    return CallInFrame(env, texts);
}

} // namespace maritu
