#include "bridge/client_async.h"

#include "bridge/error_texts.h"
#include "bridge/jni_helper.h"
#include "bridge/scenario_call.h"
#include "bridge/start_sequence.h"

#include <atomic>
#include <exception>

static_assert(maritu::kLastErrorBufferSize == maritu::kErrorTextBufferSize);

namespace {

// Set once CreateVM succeeded, never cleared; the VM it started.
std::atomic<bool> vmLoaded {false};
std::atomic<JavaVM*> loadedVm {nullptr};

// The JNI environment of the calling thread for the length of one call: the
// thread's own when it is attached already, else one attached for the call
// and detached after it.
class ThreadEnvironment {
public:
    explicit ThreadEnvironment(JavaVM* vm)
        : m_vm(vm)
    {
        void* env = nullptr;
        const jint state = vm->GetEnv(&env, maritu::kJniVersion);
        if (state == JNI_EDETACHED) {
            if (vm->AttachCurrentThread(&env, nullptr) != JNI_OK) {
                return;
            }
            m_attached = true;
        } else if (state != JNI_OK) {
            return;
        }
        m_env = static_cast<JNIEnv*>(env);
    }
    ~ThreadEnvironment()
    {
        if (m_attached) {
            m_vm->DetachCurrentThread();
        }
    }
    ThreadEnvironment(const ThreadEnvironment&) = delete;
    ThreadEnvironment& operator=(const ThreadEnvironment&) = delete;

    JNIEnv* env() const { return m_env; }

private:
    JavaVM* m_vm;
    JNIEnv* m_env = nullptr;
    bool m_attached = false;
};

} // namespace

CClientAsync::CClientAsync() = default;

CClientAsync::~CClientAsync() = default;

CClientAsync& CClientAsync::operator=(const CClientAsync&) = default;

int CClientAsync::CreateVM(const char* jvmPath, const char* javaLibDir)
{
    if (vmLoaded.load()) {
        return maritu::kVmAlreadyLoaded;
    }
    if (!jvmPath || !javaLibDir) {
        return maritu::kVmLoadFailed;
    }
    try {
        const JvmLibraryWin32 loader(jvmPath, maritu::kJniVersion);
        JavaVM* vm = maritu::StartClientVm(JNIHelper::processHost(), loader, javaLibDir);
        loadedVm.store(vm);
        vmLoaded.store(true);
        return maritu::kSuccess;
    } catch (const std::exception&) {
        return maritu::kVmLoadFailed;
    } catch (...) {
        return maritu::kVmLoadFailed;
    }
}

char* CClientAsync::GetLastError(int code, char* buffer)
{
    return GetLastError(code, buffer, maritu::kLastErrorBufferSize);
}

char* CClientAsync::GetLastError(int code, char* buffer, std::size_t bufferSize)
{
    maritu::WriteErrorText(code, buffer, bufferSize);
    return buffer;
}

int CClientAsync::SendScenario_1(const char* text1, const char* text2, const char* text3, const char* text4)
{
    if (!vmLoaded.load()) {
        return maritu::kVmNotLoaded;
    }
    const char* const texts[4] = {text1, text2, text3, text4};
    for (const char* text : texts) {
        if (!text) {
            return maritu::kJniException;
        }
    }
    try {
        ThreadEnvironment thread(loadedVm.load());
        if (!thread.env()) {
            return maritu::kJniException;
        }
        return maritu::CallScenario(thread.env(), texts);
    } catch (...) {
        return maritu::kJniException;
    }
}
