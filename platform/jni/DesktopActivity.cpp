/*
 * Plays the part of the Android activity on the desktop, with the sign-in flag and best scores
 * kept in files. A caller finds the activity class, reads its static field to get the activity,
 * and makes calls that doCall checks, records and carries out. The objects behind the references
 * are owned by the live set, which is consulted before one is read or freed. Changes take effect
 * in memory first and are then written out, so a failed write loses them only at exit.
 */
#include "platform/jni/DesktopActivity.h"

#include "platform/core/DeviceLog.h"
#include "platform/core/Error.h"
#include "platform/core/InputFiles.h"
#include "platform/core/PrivateFiles.h"
#include "platform/scene/Runtime.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;

namespace sk {

namespace {

struct MethodSpec {
    std::string_view name;
    std::string_view signature;
};

// The activity's methods with the exact argument and result types the game calls them with.
constexpr MethodSpec kMethods[] = {
    {"isLogin", "()Z"},
    {"onSignInButtonClicked", "()V"},
    {"onShowLeaderboardsRequested", "()V"},
    {"submitScoreOnGBoard", "(ILjava/lang/String;)V"},
    {"hideSplashView", "()V"},
    {"ShareOption", "(Ljava/lang/String;)Ljava/lang/String;"},
};

// Strips white space at both ends, so the "1\n" that saveSignIn writes reads back as "1". Text of
// nothing but white space gives an empty string.
std::string trimmed(std::string s) {
    const char* space = " \t\r\n";
    size_t begin = s.find_first_not_of(space);
    if (begin == std::string::npos) {
        return {};
    }
    size_t end = s.find_last_not_of(space);
    return s.substr(begin, end - begin + 1);
}

/// The sign-in flag and the device leaderboard (ten entries) are small; a larger file is not ours.
constexpr uint64_t kMaxFileBytes = uint64_t{1} << 20;

} // namespace

// What a reference points to. The class and the activity carry no data of their own, so their text
// stays empty.
struct DesktopActivity::Object {
    enum class Kind { ActivityClass, Activity, String } kind;
    std::string text; ///< the value of a String
};

DesktopActivity::DesktopActivity(std::string dataFolder, DeviceLog& log)
    : m_folder(std::move(dataFolder)), m_log(log) {
    loadSignIn();
    loadLeaderboard();
}

DesktopActivity::~DesktopActivity() {
    // Every JavaRef must be gone before its environment; free whatever a faulty caller kept so the
    // process does not leak, without touching references that may still be destroyed later.
    for (const Object* o : m_live) {
        delete o;
    }
}

// Throws on each call, so code that starts from the current activity stops here; the activity
// object is reached through doGetField instead.
JavaRef DesktopActivity::currentActivity() {
    throw NativeCallError("no Android activity on this platform");
}

void DesktopActivity::signOut() {
    m_signedIn = false;
    saveSignIn();
}

void DesktopActivity::clearLeaderboard() {
    m_leaderboard.clear();
    saveLeaderboard();
}

std::vector<DesktopActivity::LeaderboardEntry> DesktopActivity::leaderboardEntries() const {
    std::vector<LeaderboardEntry> entries;
    for (const auto& [board, score] : m_leaderboard) {
        entries.push_back({board, score});
    }
    return entries;
}

JavaRef DesktopActivity::make(Object value) {
    auto* o = new Object(std::move(value));
    // Entered in the live set before the reference is handed out, as object and doDeleteLocalRef
    // accept only pointers found there.
    m_live.insert(o);
    return adopt(o);
}

const DesktopActivity::Object& DesktopActivity::object(const JavaRef& ref) const {
    auto* o = static_cast<const Object*>(raw(ref));
    // Looks up the address without reading through it, so a reference whose object was already
    // freed is refused before it is dereferenced.
    if (!m_live.contains(o)) {
        throw NativeCallError("DesktopActivity: reference is not live");
    }
    return *o;
}

void DesktopActivity::doDeleteLocalRef(void* ref) noexcept {
    auto* o = static_cast<const Object*>(ref);
    // The erase count guards the delete: an unknown pointer, or one deleted before, gives 0 and
    // nothing is freed twice.
    if (m_live.erase(o) == 1) {
        delete o;
    }
}

// Knows one class only, compared in the slashed form in which the name arrives. Any other name
// raises an error that shows it in dotted form.
JavaRef DesktopActivity::doFindClass(const std::string& slashedName) {
    if (slashedName == slashed(kActivityClass)) {
        return make({Object::Kind::ActivityClass, {}});
    }
    throw NativeCallError("class not found: " + dotted(slashedName) + " (it does not exist on the desktop)");
}

JavaRef DesktopActivity::doGetField(const JavaRef& target, Member member, std::string_view name,
                                    std::string_view signature) {
    const Object& o = object(target);
    // Owner, name and type must all match. Each successful read makes a new object, so two reads
    // give separate references that are freed separately.
    if (member == Member::Static && o.kind == Object::Kind::ActivityClass && name == kCtxField &&
        signature == kCtxSignature) {
        return make({Object::Kind::Activity, {}});
    }
    // The class object and the activity share one name in messages, as the activity is an instance
    // of that class.
    std::string owner = o.kind == Object::Kind::String ? "java.lang.String" : std::string(kActivityClass);
    throw NativeCallError(std::string(member == Member::Static ? "no static field " : "no field ") + owner +
                          "." + std::string(name) + " of type " + std::string(signature));
}

// Supplies the field's declared type itself, so that only the class and the name decide whether
// the lookup succeeds.
JavaRef DesktopActivity::doGetStaticFieldOfAnyType(const JavaRef& cls, std::string_view name) {
    // The stand-in declares "ctx" as the activity's own class.
    return doGetField(cls, Member::Static, name, kCtxSignature);
}

std::string DesktopActivity::doStringValue(const JavaRef& str) {
    const Object& o = object(str);
    if (o.kind != Object::Kind::String) {
        throw NativeCallError("DesktopActivity: object is not a java.lang.String");
    }
    return o.text;
}

// Handles a call in fixed order: check that the method exists, record it, fail if it is set to
// fail, then act. Only instance calls on the activity object can succeed.
DesktopActivity::Result DesktopActivity::doCall(const JavaRef& target, Member member, std::string_view name,
                                                const std::string& signature, const JavaArgs& args,
                                                const Returns& /*returns*/) {
    const Object& o = object(target);
    std::string owner = o.kind == Object::Kind::String ? "java.lang.String" : std::string(kActivityClass);
    std::string qualified = owner + "." + std::string(name);
    bool known = false;
    if (member == Member::Instance && o.kind == Object::Kind::Activity) {
        for (const MethodSpec& m : kMethods) {
            // Name and signature must match in the same entry: "isLogin" with "()V" is refused,
            // although both strings occur in the table.
            known = known || (m.name == name && m.signature == signature);
        }
    }
    if (!known) {
        throw NativeCallError(std::string(member == Member::Static ? "no static method " : "no method ") +
                              qualified + signature);
    }

    // Arguments are recorded as text, integers in decimal, so a score of 120 is listed as "120". A
    // call to an unknown method has already thrown and is not recorded.
    Call call{std::string(name), signature, {}};
    for (const JavaArg& a : args) {
        call.args.push_back(a.kind() == JavaArg::Kind::Int ? std::to_string(a.intValue()) : a.text());
    }
    m_calls.push_back(std::move(call));
    // Tested after the recording and before any effect: a call set to fail appears in the list of
    // calls but changes neither scores, sign-in nor clipboard.
    if (m_failing.contains(name)) {
        throw NativeCallError(qualified + " failed on the activity side");
    }

    Result result;
    if (name == "isLogin") {
        // When an online hook is set, its answer replaces the stored flag entirely.
        result.boolean = m_online.isLogin ? m_online.isLogin() : m_signedIn;
    } else if (name == "onSignInButtonClicked") {
        // The file is written only when the flag changes, but the online hook below runs on each
        // click, even when the flag was already set.
        if (!m_signedIn) {
            m_signedIn = true;
            saveSignIn();
        }
        if (m_online.signIn) {
            m_online.signIn();
        }
    } else if (name == "onShowLeaderboardsRequested") {
        m_leaderboardShowing = true;
        if (m_leaderboardListener) {
            m_leaderboardListener();
        }
    } else if (name == "submitScoreOnGBoard") {
        // The accepted signature names an int and then a string, which is why the arguments are
        // read in this order.
        int32_t score = args[0].intValue();
        const std::string& board = args[1].text();
        auto it = m_leaderboard.find(board);
        // Keeps the best score for each board: after 100, a 90 changes nothing and a 120 replaces
        // it. The separate test for a missing board lets a first score of zero or less be stored
        // too.
        if (it == m_leaderboard.end() || score > it->second) {
            m_leaderboard[board] = score;
            saveLeaderboard();
        }
        // The online hook gets each submitted score, including those that did not beat the stored
        // one.
        if (m_online.submitted) {
            m_online.submitted(score, board);
        }
    } else if (name == "ShareOption") {
        // Stored before the hook runs, so the text is kept here even when the hook throws.
        m_clipboard = args[0].text();
        if (m_clipboardHook) {
            try {
                m_clipboardHook(m_clipboard);
            } catch (const std::exception& e) {
                // A standard exception from the hook is turned into the error type that the other
                // failed calls raise, so callers have one type to handle.
                throw NativeCallError(qualified + ": the clipboard failed: " + e.what());
            }
        }
        result.object = make({Object::Kind::String, m_clipboard});
    }
    // hideSplashView: the desktop shows no native splash view, so there is nothing to remove.
    return result;
}

void DesktopActivity::loadSignIn() {
    if (m_folder.empty()) {
        return;
    }
    fs::path path = fs::path(m_folder) / kSignInFile;
    std::error_code ec;
    // A missing file is the normal first start, so it is passed over without a log line. The error
    // code overload keeps a failed check from throwing.
    if (!fs::exists(path, ec)) {
        return;
    }
    std::string content, why;
    if (!readRegularFile(path.string(), kMaxFileBytes, content, why)) {
        m_log.write("DesktopActivity: cannot read " + why + "; the player is signed out");
        return;
    }
    std::string flag = trimmed(content);
    // Content other than "1" or "0" is logged and leaves the flag as it was.
    if (flag == "1") {
        m_signedIn = true;
    } else if (flag != "0") {
        m_log.write("DesktopActivity: unreadable sign-in file " + path.string() +
                    "; the player is signed out");
    }
}

void DesktopActivity::loadLeaderboard() {
    if (m_folder.empty()) {
        return;
    }
    fs::path path = fs::path(m_folder) / kLeaderboardFile;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return;
    }
    std::string content, why;
    if (!readRegularFile(path.string(), kMaxFileBytes, content, why)) {
        m_log.write("DesktopActivity: cannot read " + why + "; the leaderboard starts empty");
        return;
    }
    // With exceptions turned off, broken JSON yields a discarded value, which the next test
    // catches along with valid JSON that is not an object.
    nlohmann::json doc = nlohmann::json::parse(content, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        m_log.write("DesktopActivity: corrupt leaderboard file " + path.string() +
                    "; the leaderboard starts empty");
        return;
    }
    for (const auto& [board, value] : doc.items()) {
        // The range is tested in 64 bits before narrowing: 2147483648 is one too many for int32_t
        // and is skipped, as is a fraction such as 2.5. A bad entry costs only itself and the rest
        // still load.
        if (!value.is_number_integer() || value.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
            value.get<int64_t>() > std::numeric_limits<int32_t>::max()) {
            m_log.write("DesktopActivity: skipping a bad leaderboard entry \"" + board + "\" in " +
                        path.string());
            continue;
        }
        m_leaderboard[board] = static_cast<int32_t>(value.get<int64_t>());
    }
}

void DesktopActivity::saveSignIn() {
    writeFile(kSignInFile, m_signedIn ? "1\n" : "0\n");
}

void DesktopActivity::saveLeaderboard() {
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [board, score] : m_leaderboard) {
        doc[board] = score;
    }
    // Board names come from callers and may hold invalid UTF-8; the replace handler substitutes
    // such bytes, where the default one would throw during the save.
    writeFile(kLeaderboardFile, doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

// Writes through a temporary file and a rename, so a crash mid-write leaves the old file whole.
void DesktopActivity::writeFile(std::string_view name, const std::string& content) {
    if (m_folder.empty()) {
        return; // kept in memory only
    }
    fs::path path = fs::path(m_folder) / name;
    // The temporary file sits beside its target, so the rename stays within one folder.
    fs::path temp = path;
    temp += ".tmp";
    std::error_code ec;
    makePrivateFolders(m_folder);
    {
        if (!writePrivateFile(temp.string(), content)) {
            m_log.write("DesktopActivity: cannot write " + temp.string() +
                        "; the change is kept until exit only");
            // Clears away a partly written temporary file; the previous file has not been touched
            // at this point.
            fs::remove(temp, ec);
            return;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        m_log.write("DesktopActivity: cannot replace " + path.string() + ": " + ec.message() +
                    "; the change is kept until exit only");
        // The log line comes before this because the removal reuses ec and would overwrite the
        // reason the rename failed.
        fs::remove(temp, ec);
    }
}

// Registers one object under two types: as JavaEnv for code that makes Java calls, and as
// DesktopActivity for code that needs the desktop extras. Both services and the returned pointer
// share ownership and see the same state.
std::shared_ptr<DesktopActivity> installDesktopActivity(Runtime& rt, const std::string& dataFolder) {
    auto activity = std::make_shared<DesktopActivity>(dataFolder, rt.log());
    rt.setService<JavaEnv>(activity);
    rt.setService<DesktopActivity>(activity);
    return activity;
}

} // namespace sk
