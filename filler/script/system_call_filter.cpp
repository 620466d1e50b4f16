#include "filler/script/system_call_filter.h"

#include <seccomp.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace syscallfilter {

namespace {

// What the process does with the descriptors it holds, its memory, its
// threads, clocks and signals, with no condition on the arguments.
constexpr std::initializer_list<int> kPlainCalls {
    // Its descriptors (no call here makes one).
    SCMP_SYS(read),
    SCMP_SYS(readv),
    SCMP_SYS(pread64),
    SCMP_SYS(write),
    SCMP_SYS(writev),
    SCMP_SYS(recvfrom),
    SCMP_SYS(recvmsg),
    SCMP_SYS(sendto),
    SCMP_SYS(sendmsg),
    SCMP_SYS(lseek),
    SCMP_SYS(close),
    SCMP_SYS(poll),
    SCMP_SYS(ppoll),
    SCMP_SYS(epoll_wait),
    SCMP_SYS(epoll_pwait),
    SCMP_SYS(select),
    SCMP_SYS(pselect6),
    // Memory.
    SCMP_SYS(mmap),
    SCMP_SYS(munmap),
    SCMP_SYS(mprotect),
    SCMP_SYS(madvise),
    SCMP_SYS(mremap),
    SCMP_SYS(brk),
    SCMP_SYS(membarrier),
    // Threads and their waits.
    SCMP_SYS(futex),
    SCMP_SYS(set_robust_list),
    SCMP_SYS(get_robust_list),
    SCMP_SYS(rseq),
    SCMP_SYS(set_tid_address),
    SCMP_SYS(sched_yield),
    SCMP_SYS(sched_getaffinity),
    SCMP_SYS(getpid),
    SCMP_SYS(gettid),
    SCMP_SYS(getrusage),
    // Clocks and sleeps.
    SCMP_SYS(clock_gettime),
    SCMP_SYS(clock_getres),
    SCMP_SYS(clock_nanosleep),
    SCMP_SYS(nanosleep),
    SCMP_SYS(gettimeofday),
    SCMP_SYS(time),
    // Its own signal handling.
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigaction),
    SCMP_SYS(sigaltstack),
    SCMP_SYS(restart_syscall),
    // Random bytes, and the end.
    SCMP_SYS(getrandom),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
};

scmp_arg_cmp Equal(unsigned argument, uint64_t value)
{
    return scmp_arg_cmp {argument, SCMP_CMP_EQ, value, 0};
}

scmp_arg_cmp Has(unsigned argument, uint64_t bits)
{
    return scmp_arg_cmp {argument, SCMP_CMP_MASKED_EQ, bits, bits};
}

struct Release {
    void operator()(void* filter) const { seccomp_release(filter); }
};

} // namespace

bool Install()
{
    const std::unique_ptr<void, Release> filter(seccomp_init(SCMP_ACT_ERRNO(EPERM)));
    if (!filter) {
        return false;
    }
    // Every thread of the process, the engine's helpers already running too.
    bool ok = seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    const auto allow = [&](int call, std::initializer_list<scmp_arg_cmp> when) {
        ok = ok
            && seccomp_rule_add_array(filter.get(), SCMP_ACT_ALLOW, call, unsigned(when.size()), std::data(when)) == 0;
    };
    for (const int call : kPlainCalls) {
        allow(call, {});
    }
    // A thread, never a process.
    allow(SCMP_SYS(clone), {Has(0, CLONE_THREAD)});
    ok = ok && seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    // Signals to itself alone.
    const uint64_t self = uint64_t(::getpid());
    allow(SCMP_SYS(kill), {Equal(0, self)});
    allow(SCMP_SYS(tgkill), {Equal(0, self)});
    // Its limits read, never set.
    allow(SCMP_SYS(prlimit64), {Equal(0, 0), Equal(2, 0)});
    allow(SCMP_SYS(getrlimit), {});
    // A thread's name.
    for (const int option : {PR_SET_NAME, PR_GET_NAME}) {
        allow(SCMP_SYS(prctl), {Equal(0, uint64_t(option))});
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' check of a pointer's object (the vptr check) tells
    // whether memory can be read by writing it into a pipe of its own.
    allow(SCMP_SYS(pipe), {});
    allow(SCMP_SYS(pipe2), {});
#endif
    return ok && seccomp_load(filter.get()) == 0;
}

} // namespace syscallfilter
