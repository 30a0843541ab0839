// Reads, touches every value (forcing our lazy decode) and writes two generated documents, once with our
// XML stack and once with libxml2 (xmlReadMemory, xmlDocDumpMemory). Each side runs in a forked child so
// that its peak memory is measured on its own: the growth of the child's peak resident set (ru_maxrss)
// over its resident set at the start. Time is the best of five runs, each in a fresh child.
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct TResult {
    double Seconds = 0;
    double PeakMB = 0;
    long long Checksum = 0;
};

long CurrentRssKB()
{
    long pages = 0, rss = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2)
            rss = 0;
        std::fclose(f);
    }
    return rss * (sysconf(_SC_PAGESIZE) / 1024);
}

TResult RunInChild(const std::function<long long()>& work)
{
    int fd[2];
    if (pipe(fd) != 0)
        std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        const long startKB = CurrentRssKB();
        auto t0 = std::chrono::steady_clock::now();
        long long sum = work();
        auto t1 = std::chrono::steady_clock::now();
        rusage ru {};
        getrusage(RUSAGE_SELF, &ru);
        TResult r;
        r.Seconds = std::chrono::duration<double>(t1 - t0).count();
        r.PeakMB = double(ru.ru_maxrss - startKB) / 1024.0;
        r.Checksum = sum;
        if (write(fd[1], &r, sizeof r) != ssize_t(sizeof r))
            _exit(2);
        _exit(0);
    }
    close(fd[1]);
    TResult r;
    if (read(fd[0], &r, sizeof r) != ssize_t(sizeof r))
        std::fprintf(stderr, "bench_xml: child failed\n");
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return r;
}

TResult Best(const std::function<long long()>& work)
{
    TResult best;
    for (int i = 0; i < 5; ++i) {
        TResult r = RunInChild(work);
        if (i == 0 || r.Seconds < best.Seconds)
            best.Seconds = r.Seconds;
        if (i == 0 || r.PeakMB > best.PeakMB)
            best.PeakMB = r.PeakMB;
        best.Checksum = r.Checksum;
    }
    return best;
}

std::string ServersFile(size_t targetBytes)
{
    std::string s = "<?xml version=\"1.0\"?>\r\n<!-- created by Brackwell XML package -->\r\n  <servers>\r\n";
    s.reserve(targetBytes + 4096);
    char line[512];
    for (int i = 0; s.size() < targetBytes; ++i) {
        std::snprintf(line, sizeof line,
            "    <server class=\"sqlite\" server=\"/home/user/data/project_%d/db%06d.sqlite\" "
            "name=\"Server %d &amp; Co\" login=\"\" winauth=\"%d\" timeout=\"30\" />\r\n",
            i % 97, i, i, i & 1);
        s += line;
    }
    s += "  </servers>\r\n";
    return s;
}

std::string SchemeFile(size_t targetBytes)
{
    std::string s = "<?xml version=\"1.0\"?>\r\n<scheme>\r\n";
    s.reserve(targetBytes + 4096);
    char buf[512];
    for (int i = 0; s.size() < targetBytes; ++i) {
        std::snprintf(buf, sizeof buf,
            "  <server class=\"TServerProducer\" caption=\"&amp;Server %d\">\r\n"
            "    <!-- level %d -->\r\n"
            "    <tables class=\"TTableProducer\" page=\"table\">\r\n"
            "      <table class=\"TTableItem\" image=\"%d\">\r\n"
            "        <columns class=\"TColumnProducer\"/>\r\n"
            "        <sql>select * from t%d where a &lt; b</sql>\r\n"
            "        <indexes class=\"TIndexProducer\"><index name=\"ix%d\"/></indexes>\r\n"
            "      </table>\r\n"
            "    </tables>\r\n"
            "  </server>\r\n",
            i, i, i % 40, i, i);
        s += buf;
    }
    s += "</scheme>\r\n";
    return s;
}

long long OursOnce(const std::string& input)
{
    TxmlParser parser(nullptr);
    parser.LoadFromBuffer(input.data(), qsizetype(input.size()));
    std::unique_ptr<TxmlNode> root = parser.TakeRoot();
    long long sum = 0;
    std::vector<TxmlNode*> stack { root.get() };
    while (!stack.empty()) {
        TxmlNode* n = stack.back();
        stack.pop_back();
        sum += n->Value().size();
        if (TStrAttrHash* a = n->Attr())
            for (const TAttrRec& r : *a)
                sum += r.Value.size();
        for (TxmlNode* c : *n)
            stack.push_back(c);
    }
    const QByteArray out = root->SaveToBytes();
    return sum + out.size();
}

long long TouchLibxml(xmlNode* n)
{
    long long sum = 0;
    for (; n; n = n->next) {
        if (n->content)
            sum += static_cast<long long>(std::strlen(reinterpret_cast<const char*>(n->content)));
        if (n->type == XML_ELEMENT_NODE)
            for (xmlAttr* a = n->properties; a; a = a->next)
                for (xmlNode* t = a->children; t; t = t->next)
                    if (t->content)
                        sum += static_cast<long long>(std::strlen(reinterpret_cast<const char*>(t->content)));
        sum += TouchLibxml(n->children);
    }
    return sum;
}

long long LibxmlOnce(const std::string& input)
{
    // Without the blank text between elements, which our tree does not hold either: both sides build the
    // same tree.
    xmlDocPtr doc = xmlReadMemory(
        input.data(), int(input.size()), "bench.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (!doc)
        return -1;
    long long sum = TouchLibxml(doc->children);
    xmlChar* mem = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &mem, &size);
    xmlFree(mem);
    xmlFreeDoc(doc);
    return sum + size;
}

void Compare(const char* label, const std::string& input, double& timeRatio, double& memRatio)
{
    TResult ours = Best([&] { return OursOnce(input); });
    TResult ref = Best([&] { return LibxmlOnce(input); });
    timeRatio = ours.Seconds / ref.Seconds;
    memRatio = ours.PeakMB / ref.PeakMB;
    std::printf("%-8s %6.1f MB input: time ours %.3f s, libxml2 %.3f s, time ratio %.2f\n", label,
        double(input.size()) / 1048576.0, ours.Seconds, ref.Seconds, timeRatio);
    std::printf("%-8s peak memory ours %.1f MB, libxml2 %.1f MB, memory ratio %.2f\n", label, ours.PeakMB,
        ref.PeakMB, memRatio);
    std::fflush(stdout);
}

// One document per kind of long token: a comment, an attribute value and an element's text, each of n
// bytes. Free of markup bytes, with a reference now and then so that decoding has work too.
std::vector<std::string> LongTokenFiles(size_t n)
{
    std::string body;
    body.reserve(n + 64);
    while (body.size() < n)
        body += "lorem ipsum &amp; dolor sit amet\r\n";
    body.resize(n);
    if (body.size() >= 5)
        body.replace(body.size() - 5, 5, "tail.");
    return { "<a><!--" + body + "--></a>", "<a v=\"" + body + "\"/>", "<a>" + body + "</a>" };
}

// Each file in a fresh child, as at start-up: a long token then pays for its memory the same way at both
// sizes, instead of the small one reusing what the files or runs before it left. The best run of each
// file counts.
double SecondsPerMB(size_t n, int runs)
{
    double total = 0;
    for (const std::string& f : LongTokenFiles(n)) {
        double best = 0;
        for (int r = 0; r < runs; ++r) {
            const TResult one = RunInChild([&] { return OursOnce(f); });
            if (one.Checksum <= 0)
                std::fprintf(stderr, "bench_xml: long token lost\n");
            if (r == 0 || one.Seconds < best)
                best = one.Seconds;
        }
        total += best;
    }
    return total / (double(n) / 1048576.0);
}

// A tree with n "server" elements, told apart by their paths.
std::unique_ptr<TxmlNode> ServerTree(int n, int first)
{
    auto root = std::make_unique<TxmlNode>();
    for (int i = 0; i < n; ++i) {
        TxmlNode* s = root->Add("server");
        s->SetValues("class", QStringLiteral("SQLite"));
        s->SetValues("server", QStringLiteral("/home/user/data/db%1.sqlite").arg(first + i));
    }
    return root;
}

// Merges n elements that match nothing into a tree of n others, once comparing all attributes and once
// by one attribute. Every size merges 40,000 elements per run, as 40,000 / n merges of n: the trees are
// all built before the clock starts, so neither size finds its trees still in the cache from building
// them. The time of one merge of n is the run's time over the number of merges.
double MergeSeconds(int n)
{
    const int merges = std::max(1, 40000 / n);
    double total = 0;
    for (const char* attr : { "", "server" }) {
        std::vector<std::unique_ptr<TxmlNode>> targets, sources;
        for (int m = 0; m < merges; ++m) {
            targets.push_back(ServerTree(n, 0));
            sources.push_back(ServerTree(n, n));
        }
        auto t0 = std::chrono::steady_clock::now();
        for (int m = 0; m < merges; ++m)
            targets[size_t(m)]->Merge(sources[size_t(m)].get(), attr);
        auto t1 = std::chrono::steady_clock::now();
        total += std::chrono::duration<double>(t1 - t0).count() / merges;
        for (int m = 0; m < merges; ++m)
            if (targets[size_t(m)]->Count() != 2 * n || sources[size_t(m)]->Count() != 0)
                std::fprintf(stderr, "bench_xml: merge went wrong\n");
    }
    return total;
}

} // namespace

int main()
{
    xmlInitParser();
    std::printf(
        "bench_xml: read + touch every value + write; best of 5 runs per side, each in a forked child;\n"
        "peak memory = growth of the child's peak RSS (ru_maxrss) over its RSS at start\n");
    const std::string servers = ServersFile(size_t(40) << 20);
    const std::string scheme = SchemeFile(size_t(20) << 20);
    double t1, m1, t2, m2;
    Compare("servers", servers, t1, m1);
    Compare("scheme", scheme, t2, m2);
    std::printf("overall time ratio (ours / libxml2, worse file) %.2f\n", std::max(t1, t2));
    std::printf("overall memory ratio (ours / libxml2, worse file) %.2f\n", std::max(m1, m2));
    std::fflush(stdout);

    // A long comment, attribute value or text must cost the same per byte as a short one.
    const double small = SecondsPerMB(size_t(1) << 20, 15);
    const double large = SecondsPerMB(size_t(32) << 20, 7);
    std::printf("long tokens: read + touch + write %.4f s per MB at 1 MB, %.4f s per MB at 32 MB, "
                "token scaling ratio %.2f\n",
        small, large, large / small);
    std::fflush(stdout);

    // Merging eight times the elements must cost about eight times as long.
    // Each run in a fresh child, so that neither size works in memory the other left behind; the two
    // sizes take turns, so that the machine's load meets both alike. The best run of each counts.
    double few = 0, many = 0;
    for (int r = 0; r < 9; ++r) {
        // A first round unmeasured in each child: both sizes then find the memory their merges need.
        auto measured = [](int n) {
            return RunInChild([n] {
                MergeSeconds(n);
                return (long long)(MergeSeconds(n) * 1e9); // handed back in nanoseconds
            });
        };
        const TResult a = measured(5000), b = measured(40000);
        const double f = double(a.Checksum) / 1e9, m = double(b.Checksum) / 1e9;
        few = r == 0 ? f : std::min(few, f);
        many = r == 0 ? m : std::min(many, m);
    }
    std::printf("merge of unmatched elements: 5,000 in %.3f s, 40,000 in %.3f s, merge scaling ratio %.2f\n",
        few, many, many / few);
    return 0;
}
