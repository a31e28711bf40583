// Ad lists from a rules file: which rule answers which device (a version rule, a split that is stable
// per device id and near its share), broken files refused with the line named, and through the running
// service a live change that reaches the next post while a broken file keeps the last good rules. Both
// programs refuse a port another program holds (exit 2) instead of sharing it.
#include "ServiceTestSupport.h"

#include "service/AdRules.h"
#include "service/Service.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sk::service {
namespace {

// Rules are tried from the top and named in answers by position, counted from 1. A rule that
// matches but gives no list for the asked format is passed over: appver 0.9.4 meets rule 1, yet an
// interstitial request gets 3~1 from the default. The live test below edits this text, so the
// default's banner must stay the first "banner": "3" in it.
const char* kRules = R"({
  "default": {"banner": "3", "interstitial": "3~1", "rewarded": "3", "devpage": "hello"},
  "rules": [
    {"comment": "old builds keep one SDK", "appver": ["0.9.*", "1.0"], "banner": "6", "rewarded": "6"},
    {"appver_min": "1.10", "os": "Android*", "interstitial": "4#3~2"},
    {"language": ["de", "fr"], "banner": "4#3"},
    {"percent": [0, 30], "split": "zone-first", "rewarded": "4#3#6"}
  ]
})";

// A refused text is recorded as a failure that does not stop the test, and a minimal set of rules
// is parsed in its place, so callers get an object by value and need no null check. That fallback
// text must itself stay valid, since its result is dereferenced unchecked.
AdRules parsed(const std::string& text) {
    std::string error;
    auto r = AdRules::parse(text, error);
    EXPECT_TRUE(r) << error;
    return r ? *r
             : *AdRules::parse(R"({"default":{"banner":"3","interstitial":"3~1","rewarded":"3"}})", error);
}

TEST(AdRules, TheFirstMatchingRuleThatGivesTheFormatAnswers) {
    const AdRules rules = parsed(kRules);
    struct Case {
        AdListFormat format;
        AdDevice device;
        std::string body;
        std::string rule;
    };
    // The rows pin the matching at its edges. Version 0.9.4 with language de fits rules 1 and 3,
    // and the earlier one gives 6. The pattern 1.0 has no star, so 1.0.1 misses it and de-AT falls
    // to rule 3 through de. Android* also takes "android 9", so case does not count. An empty
    // version never meets appver_min.
    const std::vector<Case> cases{
        {AdListFormat::Banner, {"id-1", "1.2", "Linux 6", "en"}, "3", "default"},
        {AdListFormat::Banner, {"id-1", "0.9.4", "Linux 6", "de"}, "6", "rule 1"},
        {AdListFormat::Banner, {"id-1", "1.0", "Linux 6", "en"}, "6", "rule 1"},
        {AdListFormat::Banner, {"id-1", "1.0.1", "Linux 6", "de-AT"}, "4#3", "rule 3"},
        {AdListFormat::Interstitial, {"id-1", "0.9.4", "Linux 6", "de"}, "3~1", "default"},
        // Versions compare as numbers: 1.10 and 2.0 are at least 1.10, 1.9 is not.
        {AdListFormat::Interstitial, {"id-1", "1.10", "Android 14", "en"}, "4#3~2", "rule 2"},
        {AdListFormat::Interstitial, {"id-1", "2.0.3", "android 9", "en"}, "4#3~2", "rule 2"},
        {AdListFormat::Interstitial, {"id-1", "1.9", "Android 14", "en"}, "3~1", "default"},
        {AdListFormat::Interstitial, {"id-1", "", "Android 14", "en"}, "3~1", "default"},
        {AdListFormat::Interstitial, {"id-1", "1.10", "Linux 6", "en"}, "3~1", "default"},
        {AdListFormat::DevPage, {}, "hello", "default"},
        // No id: a split cannot place the device, which gets the default.
        {AdListFormat::Rewarded, {"", "1.2", "Linux 6", "en"}, "3", "default"},
    };
    for (const Case& c : cases) {
        const AdAnswer a = rules.answer(c.format, c.device);
        // The row's version, system and language go into the message, because the loop runs on
        // after a failure and the expected value alone would not tell which row it was.
        EXPECT_EQ(a.body, c.body) << c.device.appver << " " << c.device.osver << " " << c.device.language;
        EXPECT_EQ(a.rule, c.rule) << c.device.appver << " " << c.device.osver << " " << c.device.language;
    }
}

TEST(AdRules, ASplitTakesItsShareOfDevicesAndKeepsEachDeviceWhereItIs) {
    const AdRules rules = parsed(kRules);
    int inSplit = 0;
    // The ids are fixed, so each run asks about the same 2000 devices. The largest number is 1999
    // * 7919 = 15830081, which fits an int.
    for (int i = 0; i < 2000; ++i) {
        const AdDevice d{"device-" + std::to_string(i * 7919), "1.2", "Linux 6", "en"};
        const std::string first = rules.answer(AdListFormat::Rewarded, d).body;
        // The comparison adds 1 for a device that got the split's list and 0 for one that got the
        // default's 3.
        inSplit += first == "4#3#6";
        for (int again = 0; again < 3; ++again) {
            ASSERT_EQ(rules.answer(AdListFormat::Rewarded, d).body, first)
                << "the same device, another answer";
        }
        // Ties the answer to the bucket in both directions: the range [0, 30] takes buckets 0 to
        // 29, and bucket 30 is already outside. The split's name has to be the one in kRules, or
        // the two sides would be unrelated.
        EXPECT_EQ(AdRules::bucketOf(d.id, "zone-first") < 30, first == "4#3#6");
    }
    // A 30 percent share of 2000 is 600 devices. The bounds are 500 and 700, wide enough for the
    // unevenness of a hash and narrow enough to catch a wrong share.
    EXPECT_GT(inSplit, 2000 * 25 / 100);
    EXPECT_LT(inSplit, 2000 * 35 / 100);
    // Another split's name places the devices apart from this one's.
    int same = 0;
    // Counts the ids that land in the same half under both names. Two unrelated placements agree
    // on about 1000 of 2000, while a bucket that ignored the name would agree on all 2000, far
    // past the limit of 1200.
    for (int i = 0; i < 2000; ++i) {
        const std::string id = "device-" + std::to_string(i);
        same += (AdRules::bucketOf(id, "zone-first") < 50) == (AdRules::bucketOf(id, "other") < 50);
    }
    EXPECT_LT(same, 1200);
}

TEST(AdRules, ABrokenFileIsRefusedWithItsLine) {
    struct Case {
        std::string text;
        // Only a part of the message, searched for anywhere in it, so the wording around it may
        // change without touching this table.
        std::string want;
    };
    const std::vector<Case> cases{
        {"{\n  \"default\": {\"banner\": \"3\",\n  \"interstitial\" \"3~1\"}\n}", "line 3:"},
        {"{\"default\": {\"banner\": \"3\", \"interstitial\": \"3~1\", \"rewarded\": \"3\"},\n\"rules\": [\n"
         "  {\"banner\": \"3#x\"}\n]}",
         "line 3: rule 1: \"banner\""},
        {"{\"default\": {\"banner\": \"3\", \"interstitial\": \"3\", \"rewarded\": \"3\"}}",
         "\"interstitial\""},
        {"{\"default\": {\"banner\": \"3\", \"rewarded\": \"3\"}}", "no \"interstitial\""},
        {"{\"default\": {\"banner\": \"3\", \"interstitial\": \"3~1\", \"rewarded\": \"3\"},\n"
         "\"rules\": [{\"percent\": [50, 20], \"banner\": \"4\"}]}",
         "line 2: rule 1: \"percent\""},
        {"{\"default\": {\"banner\": \"3\", \"interstitial\": \"3~1\", \"rewarded\": \"3\"},\n"
         "\"rules\": [{\"appverr\": \"1\", \"banner\": \"4\"}]}",
         "unknown key \"appverr\""},
        {"{\"default\": {\"banner\": \"3\", \"interstitial\": \"3~1\", \"rewarded\": \"3\"},\n"
         "\"rules\": [{\"appver\": \"1\"}]}",
         "gives no list"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a message left from the case before cannot satisfy the
        // search.
        std::string error;
        EXPECT_FALSE(AdRules::parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.want), std::string::npos) << error;
    }
}

void writeFile(const std::string& path, const std::string& text) {
    // As an editor saves: a new file moved over the old one.
    {
        // The stream lives in its own block so that it is flushed and closed before the rename;
        // otherwise the moved file could still lack its text. The new name is in the same
        // directory because a rename works only within one file system.
        std::ofstream out(path + ".new");
        out << text;
    }
    // On POSIX the rename swaps the file in one step, so a reader finds the old text or the new
    // one, never half of it.
    std::rename((path + ".new").c_str(), path.c_str());
}

// The two arguments go in unescaped, so pass only values that need no form encoding. The plus in
// osver decodes to a space, giving "Linux 6".
std::string form(const std::string& appver, const std::string& language) {
    return "id=device-42&AppId=7856&appver=" + appver +
           "&osver=Linux+6&model=PC&appname=Skarvel&language=" + language;
}

TEST(AdRulesService, ALiveChangeReachesTheNextPostAndABrokenFileKeepsTheLastGoodRules) {
    test::TempDir dir;
    const std::string path = dir.path() + "/ads.json";
    writeFile(path, kRules);
    ServiceConfig c;
    // Port 0 lets the system choose a free one; the real number is known only after start, through
    // service.port().
    c.port = 0;
    c.db = "sqlite:" + dir.path() + "/s.db";
    c.threads = 1;
    c.workers = 0;
    c.adRules = path;
    // The service calls the log function from its own threads while the test reads the list, so
    // both sides take this mutex. The mutex and the list are declared before the service and so
    // outlive it, which keeps lines written during its shutdown valid.
    std::mutex m;
    std::vector<std::string> log;
    Service service(c, std::make_shared<test::TestReplayCheck>(), nullptr, [&](const std::string& l) {
        std::lock_guard lock(m);
        log.push_back(l);
    });
    std::string error;
    ASSERT_TRUE(service.start(error)) << error;
    const int port = service.port();
    // The path parameter here is the request path and hides the outer path of the rules file.
    const auto post = [&](const std::string& path, const std::string& body) {
        return test::httpRequest(port, "POST", path, body, {}, {},
                                 {{"Content-Type", "application/x-www-form-urlencoded"}});
    };
    auto r = post("/sdk/banner.aspx", form("0.9.1", "en"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "6");
    EXPECT_EQ(post("/sdk/inter.aspx", form("1.2", "en")).body, "3~1");
    EXPECT_EQ(test::httpRequest(port, "GET", "/android/jsads1.aspx").body, "hello");
    {
        std::lock_guard lock(m);
        ASSERT_FALSE(log.empty());
        // The newest entry belongs to the GET for the dev page, the one before it to the
        // interstitial post. Another request placed between that post and this block would shift
        // the index.
        const std::string& last = log[log.size() - 2];
        EXPECT_NE(last.find("/sdk/inter.aspx"), std::string::npos) << last;
        EXPECT_NE(last.find("-> \"3~1\" (default)"), std::string::npos) << last;
        EXPECT_EQ(last.find("device-42"), std::string::npos) << "the device id is never logged whole";
    }

    // A change is answered within a second (the file is looked at every 250 ms).
    std::string changed = kRules;
    // The first match is the default's banner, and 13 is the length of the text "banner": "3" with
    // its quotes, colon and space. The rules keep their own banner lists.
    changed.replace(changed.find("\"banner\": \"3\""), 13, "\"banner\": \"4#6\"");
    writeFile(path, changed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::string banner;
    while (std::chrono::steady_clock::now() < deadline) {
        // Version 1.2 with language en fits no rule that gives a banner, so the answer comes from
        // the default and shows the edit as soon as it is loaded.
        banner = post("/sdk/banner.aspx", form("1.2", "en")).body;
        if (banner == "4#6") {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(banner, "4#6");

    writeFile(path, "{\n\"default\": {\"banner\": \"3\",\n\"interstitial\": \"3~1\", \"rewarded\": 3}}\n");
    // Long enough for at least two looks at the file. Without the wait the next check could pass
    // merely because the broken file had not been read yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(post("/sdk/banner.aspx", form("1.2", "en")).body, "4#6") << "the last good rules stay";
    {
        std::lock_guard lock(m);
        // Both parts must stand in the same log line, so a refusal for some other reason does not
        // count.
        const bool refused = std::any_of(log.begin(), log.end(), [&](const std::string& l) {
            return l.find("ad rules: refused") != std::string::npos && l.find("line 3") != std::string::npos;
        });
        EXPECT_TRUE(refused) << "the broken file is logged with its line";
    }
}

/// A port another socket listens on (SO_REUSEADDR only, as the servers bind), kept while the object is.
class HeldPort {
public:
    // The address is zeroed, so the bind asks for port 0 and the kernel picks a free one;
    // getsockname then reads back which one it was. The listen matters, since the programs under
    // test must meet a port that is really in use.
    HeldPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~HeldPort() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

int run(const std::string& command, std::string& output) {
    // The temporary directory object lives only to the end of this statement and lends its path as
    // a name; the output goes to a file beside it, not inside it.
    const std::string file = test::TempDir().path() + ".out";
    // system() returns after the command has ended, so the file is complete when it is read. The
    // order of the redirections sends both stdout and stderr there.
    const int status = std::system((command + " >" + file + " 2>&1").c_str());
    std::ifstream in(file);
    output.assign(std::istreambuf_iterator<char>(in), {});
    std::remove(file.c_str());
    // An end other than a normal exit gives -1, which cannot be mistaken for the exit code 2 the
    // tests look for.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PortInUse, BothProgramsRefuseAPortAnotherProgramHolds) {
    const HeldPort held;
    test::TempDir dir;
    std::string out;
    EXPECT_EQ(run(std::string(SK_SERVICE_PROGRAM) + " --listen 127.0.0.1:" + std::to_string(held.port()) +
                      " --db sqlite:" + dir.path() + "/s.db --workers 0",
                  out),
              2);
    EXPECT_NE(out.find("in use"), std::string::npos) << out;
#ifdef SK_ADCONFIG_PROGRAM
    EXPECT_EQ(run(std::string(SK_ADCONFIG_PROGRAM) + " --port " + std::to_string(held.port()), out), 2);
    EXPECT_NE(out.find("in use"), std::string::npos) << out;
    EXPECT_EQ(run(std::string(SK_ADCONFIG_PROGRAM) + " --version", out), 0);
    // rfind with start 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(out.rfind("adconfig-server ", 0), 0u) << out;
    EXPECT_EQ(run(std::string(SK_ADCONFIG_PROGRAM) + " --help", out), 0);
    EXPECT_NE(out.find("3~1"), std::string::npos);
    EXPECT_NE(out.find("--delay-ms"), std::string::npos);
#endif
    EXPECT_EQ(run(std::string(SK_SERVICE_PROGRAM) + " --version", out), 0);
    // Port 0 is always free to take, so the exit code 2 here has to come from the unreadable rules
    // file and not from a busy port.
    EXPECT_EQ(
        run(std::string(SK_SERVICE_PROGRAM) + " --ad-rules " + dir.path() + "/none.json --listen 127.0.0.1:0",
            out),
        2)
        << "a rules file that cannot be read stops the start";
}

#ifdef SK_ADCONFIG_PROGRAM
TEST(PortInUse, ASecondDevServerOnThePortNeverAnswersInsteadOfTheFirst) {
    // The first server on a free port, the second with other lists on the same one.
    const std::string first = std::string(SK_ADCONFIG_PROGRAM) + " --port 0 --banner 3";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    // The child makes the pipe its stdout and has the shell exec the server, so pid is the server
    // itself and the signal at the end reaches it, not a shell around it. _exit leaves without
    // running the test program's own exit handlers.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl("/bin/sh", "sh", "-c", ("exec " + first).c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    std::FILE* f = ::fdopen(out[0], "r");
    char line[256] = {};
    // Waits for the first line the server prints. The parent has closed its own write end, so a
    // server that dies early ends the read with a failure and does not hang the test.
    ASSERT_TRUE(std::fgets(line, sizeof line, f));
    const std::string text = line;
    // The port is what follows the last colon; stoi stops at the newline, so a line ending in
    // ":40123" gives 40123.
    const int port = std::stoi(text.substr(text.rfind(':') + 1));
    std::string second;
    EXPECT_EQ(
        run(std::string(SK_ADCONFIG_PROGRAM) + " --port " + std::to_string(port) + " --banner 4", second), 2)
        << second;
    // The second server has already exited, as run() waits for it, so these answers show that the
    // first still holds the port with its own list.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(test::httpRequest(port, "POST", "/sdk/banner.aspx", "id=x").body, "3");
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Closes the read end of the pipe too, because fdopen handed that descriptor to the stream.
    std::fclose(f);
}
#endif

} // namespace
} // namespace sk::service
