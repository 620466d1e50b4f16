// Makes this thread meet file permissions as any user does, also when the
// tests run as root: the capabilities that let root write, search and
// change where a file's or folder's mode forbids it are taken from the
// thread's effective set (they stay permitted) and given back at the end of
// the scope. A folder of mode 0555 is then one this thread may not make a
// file in. Capabilities are a thread's own: other threads keep theirs.
#pragma once

#include <cstdlib>
#include <linux/capability.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace tesstest {

class ScopedPermissionChecks {
public:
    ScopedPermissionChecks()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        m_saved = ::syscall(SYS_capget, &m_header, m_data) == 0;
        if (!m_saved) {
            return;
        }
        __user_cap_data_struct lowered[2] = {m_data[0], m_data[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            lowered[capability / 32].effective &= ~(1u << (capability % 32));
        }
        ::syscall(SYS_capset, &m_header, lowered);
    }
    ~ScopedPermissionChecks()
    {
        if (m_saved) {
            ::syscall(SYS_capset, &m_header, m_data);
        }
    }
    ScopedPermissionChecks(const ScopedPermissionChecks&) = delete;
    ScopedPermissionChecks& operator=(const ScopedPermissionChecks&) = delete;

    // Whether the folder refuses this thread a new file (tried, and the
    // file removed again where it was made).
    static bool RefusesNewFile(const std::string& folder)
    {
        std::string pattern = folder + "/probe.XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            return true;
        }
        ::close(fd);
        ::unlink(pattern.c_str());
        return false;
    }

private:
    __user_cap_header_struct m_header {};
    __user_cap_data_struct m_data[2] {};
    bool m_saved = false;
};

} // namespace tesstest
