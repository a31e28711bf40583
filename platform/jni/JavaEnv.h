#pragma once
// The narrow view of Java that the game's code is written against. Two back-ends implement it: JniEnv
// (real JNI, the Android build and the JVM tests) and DesktopActivity (the desktop stand-in of the host
// activity). Code written against JavaEnv runs unchanged on both.
//
// Every handle the environment gives out is a JavaRef: a local reference that is released when the
// JavaRef goes out of scope, so a call that returns or throws leaves no reference behind. A JavaRef
// must not outlive the environment that made it, and is used on the thread that made it.
//
// Every failure (a class, field or method that cannot be found, an exception raised on the Java side,
// a null or foreign handle) raises NativeCallError naming the class and member; a pending Java
// exception is described into the message and cleared before the error is raised.
//
//   JavaRef cls = env.findClass("com.games.apps.main.MainPanelActivity");
//   JavaRef ctx = env.getStaticObjectField(cls, "ctx", "Lcom/games/apps/main/MainPanelActivity;");
//   env.callVoidMethod(ctx, "submitScoreOnGBoard", {150, "Best Score"});

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

class JavaEnv;

/// An owned local reference to a Java object (a class, a String or any other object), or null.
class JavaRef {
public:
    JavaRef() = default;
    ~JavaRef() { reset(); }
    JavaRef(JavaRef&& other) noexcept : m_env(other.m_env), m_ref(other.m_ref) {
        other.m_env = nullptr;
        other.m_ref = nullptr;
    }
    JavaRef& operator=(JavaRef&& other) noexcept;
    JavaRef(const JavaRef&) = delete;
    JavaRef& operator=(const JavaRef&) = delete;

    /// True when the reference is not null.
    explicit operator bool() const { return m_ref != nullptr; }
    bool isNull() const { return m_ref == nullptr; }
    /// Releases the reference now (it becomes null).
    void reset() noexcept;

private:
    friend class JavaEnv;
    JavaRef(JavaEnv* env, void* ref) : m_env(env), m_ref(ref) {}

    JavaEnv* m_env = nullptr;
    void* m_ref = nullptr;
};

/// One argument of a Java call: a JNI int, a java.lang.String, or an object of a named class.
class JavaArg {
public:
    enum class Kind { Int, String, Object };

    JavaArg(int32_t value) : m_kind(Kind::Int), m_int(value) {}
    JavaArg(std::string value) : m_kind(Kind::String), m_text(std::move(value)) {}
    JavaArg(const char* value) : JavaArg(std::string(value)) {}
    /// An object argument; `className` is its declared parameter type (dotted or slashed), which is
    /// part of the method's signature.
    static JavaArg object(const JavaRef& ref, std::string className);

    Kind kind() const { return m_kind; }
    int32_t intValue() const { return m_int; }
    const std::string& text() const { return m_text; }
    const JavaRef* ref() const { return m_ref; }
    /// The JNI type descriptor of the argument: "I", "Ljava/lang/String;", "Lpkg/Name;".
    std::string descriptor() const;

private:
    JavaArg() = default;
    Kind m_kind = Kind::Int;
    int32_t m_int = 0;
    std::string m_text; ///< the String value, or the object's class name
    const JavaRef* m_ref = nullptr;
};

using JavaArgs = std::vector<JavaArg>;

class JavaEnv {
public:
    virtual ~JavaEnv() = default;

    /// The class of this name, dotted ("android.provider.Settings$Secure") or slashed.
    JavaRef findClass(std::string_view name);
    /// A static object field of a class; `signature` is the field's JNI type ("Lpkg/Name;"). A Java
    /// null gives a null JavaRef.
    JavaRef getStaticObjectField(const JavaRef& cls, std::string_view name, std::string_view signature);
    /// A static field holding an object of whatever reference type the class declares it with, found
    /// by its name alone (a host class may declare its instance field as its own class, as Activity or
    /// as Object). A Java null gives a null JavaRef; a missing, non-static or primitive field raises.
    JavaRef getStaticObjectFieldOfAnyType(const JavaRef& cls, std::string_view name);
    /// An object field of an object; a Java null gives a null JavaRef.
    JavaRef getObjectField(const JavaRef& obj, std::string_view name, std::string_view signature);
    /// A java.lang.String field of an object; std::nullopt when the field holds null.
    std::optional<std::string> getStringField(const JavaRef& obj, std::string_view name);

    /// Instance methods of `obj`, found by name and the signature made from the arguments and result.
    bool callBooleanMethod(const JavaRef& obj, std::string_view name, const JavaArgs& args = {});
    void callVoidMethod(const JavaRef& obj, std::string_view name, const JavaArgs& args = {});
    /// A method returning java.lang.String; std::nullopt when it returns null.
    std::optional<std::string> callStringMethod(const JavaRef& obj, std::string_view name,
                                                const JavaArgs& args = {});
    /// A method returning an object of `returnClass` (its declared return type); null stays null.
    JavaRef callObjectMethod(const JavaRef& obj, std::string_view name, std::string_view returnClass,
                             const JavaArgs& args = {});

    /// Static methods of the class `cls`.
    bool callStaticBooleanMethod(const JavaRef& cls, std::string_view name, const JavaArgs& args = {});
    void callStaticVoidMethod(const JavaRef& cls, std::string_view name, const JavaArgs& args = {});
    std::optional<std::string> callStaticStringMethod(const JavaRef& cls, std::string_view name,
                                                      const JavaArgs& args = {});
    JavaRef callStaticObjectMethod(const JavaRef& cls, std::string_view name, std::string_view returnClass,
                                   const JavaArgs& args = {});

    /// The engine's current Android activity: the class-wide field "currentActivity" of the engine's
    /// player class. Raises NativeCallError where there is no Android activity.
    virtual JavaRef currentActivity();

    /// Local references given out by this environment and not yet released (every call must leave
    /// this where it found it).
    size_t liveRefs() const { return m_liveRefs; }

    /// The engine's player class and its field holding the current activity.
    static constexpr std::string_view kPlayerClass = "com.skarvel.engine.PlayerActivity";
    static constexpr std::string_view kCurrentActivityField = "currentActivity";
    static constexpr std::string_view kActivitySignature = "Landroid/app/Activity;";

    /// "a.b.C" -> "a/b/C" (JNI's internal form).
    static std::string slashed(std::string_view className);
    /// "a/b/C" -> "a.b.C" (for messages).
    static std::string dotted(std::string_view className);
    /// "Lpkg/Name;" for a class name in either form.
    static std::string objectDescriptor(std::string_view className);

protected:
    enum class Member { Instance, Static };
    /// What a call returns: a kind, and the declared class for Object.
    struct Returns {
        enum class Kind { Void, Boolean, String, Object } kind = Kind::Void;
        std::string className;
        std::string descriptor() const;
    };
    struct Result {
        bool boolean = false;
        JavaRef object; ///< String and Object results
    };

    // Back-end operations. Each receives a non-null reference made by this environment (checked by
    // the public wrappers) and wraps every local reference it obtains with adopt() at once.
    virtual JavaRef doFindClass(const std::string& slashedName) = 0;
    virtual JavaRef doGetField(const JavaRef& target, Member member, std::string_view name,
                               std::string_view signature) = 0;
    /// The static object field `name` of the class `cls`, of whatever reference type it is declared
    /// with. The default knows no declared types and raises NativeCallError.
    virtual JavaRef doGetStaticFieldOfAnyType(const JavaRef& cls, std::string_view name);
    /// `signature` is the method's full JNI signature, made from `args` and `returns`.
    virtual Result doCall(const JavaRef& target, Member member, std::string_view name,
                          const std::string& signature, const JavaArgs& args, const Returns& returns) = 0;
    /// The text of a java.lang.String object.
    virtual std::string doStringValue(const JavaRef& str) = 0;
    /// Deletes a local reference given out through adopt().
    virtual void doDeleteLocalRef(void* ref) noexcept = 0;

    /// Takes ownership of a raw local reference (null gives a null JavaRef).
    JavaRef adopt(void* ref);
    /// The raw reference held by a JavaRef.
    static void* raw(const JavaRef& ref) { return ref.m_ref; }
    /// Raises NativeCallError unless `ref` is non-null and was made by this environment.
    void requireOwn(const JavaRef& ref, std::string_view what) const;

private:
    friend class JavaRef;
    std::optional<std::string> stringOf(const JavaRef& str);
    Result call(const JavaRef& target, Member member, std::string_view name, const JavaArgs& args,
                const Returns& returns);
    void release(void* ref) noexcept;

    size_t m_liveRefs = 0;
};

} // namespace sk
