// A clerk's long day in the script layer: the form of a club's books
// (bench/honest/make_books.py: 160 pages, a page total and a running balance
// a page chained across them all, section totals and a grand total) takes
// thousands of commits into one amount, each followed by every calculation
// as the document runs them (in the script process). Prints, per stretch of
// commits, the CPU time per commit of the window thread and the script
// process together (the whole process's, its waits between requests too),
// the resident memory and peak of the program and its script process
// summed, what the engine holds at the start, and whether every total came
// out right.
//
//   bench/script/run.sh [BUILD_DIR]     (5,000 commits; or by hand:)
//   bench/honest/make_books.py /tmp/books --photos 0
//   build/dev/bin/script_commits_bench /tmp/books/form.pxt [COMMITS] [STRETCH]
//
// Goals: the last stretch's commits cost at most 1.5 times the first's; the
// peak grows by less than 50 MiB over 5,000 commits; no script is paused and
// every total is right.
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/script/document_scripts.h"
#include "filler/script/script_engine.h"
#include "filler/script/script_host.h"
#include "filler/script/script_process.h"
#include "platform/clock/work_clock.h"
#include "platform/text/number.h"
#include "platform/xml/dom.h"

#include <QFile>
#include <QString>

#include <sys/types.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class CCountingHost final : public IScriptHost {
public:
    void ReportScriptProblem(const ScriptProblem& problem) override
    {
        ++problems;
        if (problem.kind == ScriptProblem::Kind::BusyLimit) {
            ++paused;
        }
        if (problems <= 5) {
            std::fprintf(stderr, "%s\n", DescribeScriptProblem(problem).toUtf8().constData());
        }
    }
    int problems = 0;
    int paused = 0;
};

// A field of a process's /proc status in MiB (VmRSS, VmHWM).
long StatusMiB(const std::string& process, const std::string& field)
{
    std::ifstream status("/proc/" + process + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1)) / 1024;
        }
    }
    return -1;
}

// The processes the program started (its script process), by number.
std::vector<std::string> Children()
{
    std::vector<std::string> children;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        for (std::string child; list >> child;) {
            children.push_back(child);
        }
    }
    return children;
}

// The window thread's CPU time with that of the processes it started, whole
// (the script process's requests and what it spends between them, such as
// waiting awake for the next one): what the commits cost the machine.
double ThreadCpuMs()
{
    const auto ms = [](const timespec& at) { return double(at.tv_sec) * 1e3 + double(at.tv_nsec) / 1e6; };
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    double sum = ms(now);
    for (const std::string& child : Children()) {
        clockid_t clock {};
        if (clock_getcpuclockid(pid_t(std::stol(child)), &clock) == 0 && clock_gettime(clock, &now) == 0) {
            sum += ms(now);
        }
    }
    return sum;
}

// The field of the program and of the processes it started, summed.
long StatusMiB(const std::string& field)
{
    long sum = StatusMiB("self", field);
    for (const std::string& child : Children()) {
        sum += std::max(StatusMiB(child, field), 0L);
    }
    return sum;
}

// The amounts' cents: integers, so that the sums are exact.
double Number(const QString& text)
{
    double value = 0;
    return ptext::ParseDouble(text.toStdString(), value) ? value : -1;
}

// On valgrind's core (compare.sh --instructions) every step is some fifty
// times slower than the scripts' limits are meant for: there the limits are
// raised far past what the form needs, so that each commit runs all its
// calculations as on a real machine.
bool Instrumented()
{
    return CScriptProcess::OnInstrumentingCore();
}

constexpr std::chrono::minutes kInstrumentedLimit {15};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FORM.pxt [COMMITS] [STRETCH]\n", argv[0]);
        return 2;
    }
    const int commits = argc > 2 ? std::stoi(argv[2]) : 2000;
    const int stretch = argc > 3 ? std::stoi(argv[3]) : 250;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const QByteArray bytes = file.readAll();
    CForm form;
    const pxml::Document document = pxml::Document::LoadXml(std::string_view(bytes.constData(), size_t(bytes.size())));
    form.Load(CSchemaObject::kLoadAll, document.DocumentElement(), 1);
    CInstance instance(&form);
    CCountingHost host;
    CDocumentScripts scripts(host);
    if (Instrumented()) {
        scripts.SetTimeLimit(kInstrumentedLimit);
        ScriptBudget budget;
        budget.busy = kInstrumentedLimit;
        scripts.SetBudget(budget);
    }
    {
        pclock::WorkScope open(Instrumented() ? kInstrumentedLimit : std::chrono::seconds(60));
        scripts.PushDataToScript(form, instance);
    }
    const auto commit = [&scripts, &form, &instance] {
        if (Instrumented()) {
            pclock::WorkScope piece(kInstrumentedLimit);
            scripts.OnDataChanged(form, instance);
        } else {
            scripts.OnDataChanged(form, instance);
        }
    };
    commit();
    const long hwmStart = StatusMiB("VmHWM");
    std::printf("start: VmRSS %ld MiB, VmHWM %ld MiB, engine holds %lld KiB\n", StatusMiB("VmRSS"), hwmStart,
        static_cast<long long>(scripts.EngineHeapBytes() >> 10));
    double firstMs = 0;
    double lastMs = 0;
    int wrong = 0;
    double cpu = ThreadCpuMs();
    for (int i = 1; i <= commits; ++i) {
        // Cents 100 to 999 in the first amount; the others stay empty.
        const int cents = 100 + (i * 37) % 900;
        instance.SetValue(QStringLiteral("p1_a1"), QString::fromStdString(ptext::FormatFixed(cents / 100.0, 2)));
        commit();
        const double expected = cents / 100.0;
        for (const char* name : {"p1_total", "p1_balance", "p160_balance", "s1_total", "grand_total"}) {
            if (Number(instance.GetDataRow().GetValue(QString::fromLatin1(name))) != expected) {
                ++wrong;
            }
        }
        if (i % stretch == 0) {
            const double now = ThreadCpuMs();
            const double perCommit = (now - cpu) / stretch;
            cpu = now;
            if (firstMs == 0) {
                firstMs = perCommit;
            }
            lastMs = perCommit;
            std::printf("commits %5d: %s ms a commit, VmRSS %ld MiB, VmHWM %ld MiB, paused %d, wrong totals %d\n", i,
                ptext::FormatFixed(perCommit, 2).c_str(), StatusMiB("VmRSS"), StatusMiB("VmHWM"), host.paused, wrong);
            std::fflush(stdout);
        }
    }
    const long grew = StatusMiB("VmHWM") - hwmStart;
    std::printf("script commits: CPU a commit, last stretch against first: ratio %s (goal <= 1.5)\n",
        ptext::FormatFixed(firstMs > 0 ? lastMs / firstMs : 0.0, 2).c_str());
    std::printf("script commits: peak memory grew %ld MiB over %d commits (goal < 50 MiB over 5,000)\n", grew, commits);
    std::printf(
        "script commits: paused %d, problems %d, wrong totals %d (goal 0)\n", host.paused, host.problems, wrong);
    return wrong == 0 && host.problems == 0 && (commits < 5000 || grew < 50) ? 0 : 1;
}
