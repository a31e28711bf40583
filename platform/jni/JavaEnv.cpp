/*
 * Holds the part of the Java bridge that does not depend on the platform. Public calls check their
 * references, build the JNI signature from the arguments and expected result, and pass on to the
 * do... hooks that an environment implements. Returned references are wrapped by adopt() and given
 * back through release(), which keep m_liveRefs in step. Strings are copied into C++ values, with
 * a Java null becoming std::nullopt.
 */
#include "platform/jni/JavaEnv.h"

#include "platform/core/Error.h"

#include <algorithm>

namespace sk {

JavaRef& JavaRef::operator=(JavaRef&& other) noexcept {
    // Without this test a self-move would release the reference and then keep nothing. Otherwise
    // the old reference is released first and the source is emptied, so each one is released once.
    if (this != &other) {
        reset();
        m_env = other.m_env;
        m_ref = other.m_ref;
        other.m_env = nullptr;
        other.m_ref = nullptr;
    }
    return *this;
}

// The environment must still exist when a non-empty reference is reset. Clearing both fields makes
// a second reset harmless.
void JavaRef::reset() noexcept {
    if (m_ref && m_env) {
        m_env->release(m_ref);
    }
    m_env = nullptr;
    m_ref = nullptr;
}

JavaArg JavaArg::object(const JavaRef& ref, std::string className) {
    JavaArg arg;
    arg.m_kind = Kind::Object;
    arg.m_text = std::move(className);
    // Only the address is kept, so the JavaRef must outlive the argument and the call that uses
    // it.
    arg.m_ref = &ref;
    return arg;
}

std::string JavaArg::descriptor() const {
    switch (m_kind) {
    case Kind::Int:
        return "I";
    case Kind::String:
        return "Ljava/lang/String;";
    case Kind::Object:
        // For an object, m_text holds the class name rather than a value.
        return JavaEnv::objectDescriptor(m_text);
    }
    return {};
}

std::string JavaEnv::Returns::descriptor() const {
    switch (kind) {
    case Kind::Void:
        return "V";
    case Kind::Boolean:
        return "Z";
    case Kind::String:
        return "Ljava/lang/String;";
    case Kind::Object:
        return objectDescriptor(className);
    }
    return {};
}

// "java.lang.String" becomes "java/lang/String"; a name already in slashed form passes through
// unchanged, so callers may use either.
std::string JavaEnv::slashed(std::string_view className) {
    std::string s(className);
    std::replace(s.begin(), s.end(), '.', '/');
    return s;
}

std::string JavaEnv::dotted(std::string_view className) {
    std::string s(className);
    std::replace(s.begin(), s.end(), '/', '.');
    return s;
}

// For example, "android.content.ContentResolver" gives "Landroid/content/ContentResolver;".
std::string JavaEnv::objectDescriptor(std::string_view className) {
    return "L" + slashed(className) + ";";
}

JavaRef JavaEnv::adopt(void* ref) {
    // A Java null becomes an empty JavaRef and is not counted, since an empty reference is never
    // released.
    if (!ref) {
        return {};
    }
    ++m_liveRefs;
    return JavaRef(this, ref);
}

void JavaEnv::release(void* ref) noexcept {
    --m_liveRefs;
    doDeleteLocalRef(ref);
}

// A raw reference has meaning only to the environment that made it, so null and foreign ones are
// stopped before they reach a hook.
void JavaEnv::requireOwn(const JavaRef& ref, std::string_view what) const {
    if (!ref) {
        throw NativeCallError(std::string(what) + ": null reference");
    }
    if (ref.m_env != this) {
        throw NativeCallError(std::string(what) + ": reference from another Java environment");
    }
}

JavaRef JavaEnv::findClass(std::string_view name) {
    if (name.empty()) {
        throw NativeCallError("findClass: empty class name");
    }
    JavaRef cls = doFindClass(slashed(name));
    // A hook may report a missing class by returning null as well as by throwing; callers see
    // NativeCallError either way and never get an empty class reference.
    if (!cls) {
        throw NativeCallError("class not found: " + dotted(name));
    }
    return cls;
}

JavaRef JavaEnv::getStaticObjectField(const JavaRef& cls, std::string_view name, std::string_view signature) {
    requireOwn(cls, "static field " + std::string(name));
    return doGetField(cls, Member::Static, name, signature);
}

JavaRef JavaEnv::getStaticObjectFieldOfAnyType(const JavaRef& cls, std::string_view name) {
    requireOwn(cls, "static field " + std::string(name));
    return doGetStaticFieldOfAnyType(cls, name);
}

// The fallback for environments that cannot find a field without its signature; those that can
// override it.
JavaRef JavaEnv::doGetStaticFieldOfAnyType(const JavaRef&, std::string_view name) {
    throw NativeCallError("static field " + std::string(name) + ": its type cannot be looked up here");
}

JavaRef JavaEnv::getObjectField(const JavaRef& obj, std::string_view name, std::string_view signature) {
    requireOwn(obj, "field " + std::string(name));
    return doGetField(obj, Member::Instance, name, signature);
}

std::optional<std::string> JavaEnv::getStringField(const JavaRef& obj, std::string_view name) {
    // The temporary reference lives until the end of the statement, long enough for its text to be
    // copied, and is then released.
    return stringOf(getObjectField(obj, name, "Ljava/lang/String;"));
}

std::optional<std::string> JavaEnv::stringOf(const JavaRef& str) {
    if (!str) {
        return std::nullopt;
    }
    return doStringValue(str);
}

JavaEnv::Result JavaEnv::call(const JavaRef& target, Member member, std::string_view name,
                              const JavaArgs& args, const Returns& returns) {
    std::string what =
        std::string(member == Member::Static ? "static method " : "method ") + std::string(name);
    requireOwn(target, what);
    std::string signature = "(";
    for (const JavaArg& a : args) {
        // A null object argument is let through because null is a legal Java argument; only a
        // non-null one must belong to this environment.
        if (a.kind() == JavaArg::Kind::Object && a.ref() && *a.ref()) {
            requireOwn(*a.ref(), what + " argument");
        }
        signature += a.descriptor();
    }
    // An int and a String with a void result give "(ILjava/lang/String;)V". The signature follows
    // the C++ argument types exactly, so a wrong type selects a different overload or none.
    signature += ")" + returns.descriptor();
    return doCall(target, member, name, signature, args, returns);
}

bool JavaEnv::callBooleanMethod(const JavaRef& obj, std::string_view name, const JavaArgs& args) {
    return call(obj, Member::Instance, name, args, {Returns::Kind::Boolean, {}}).boolean;
}

void JavaEnv::callVoidMethod(const JavaRef& obj, std::string_view name, const JavaArgs& args) {
    call(obj, Member::Instance, name, args, {Returns::Kind::Void, {}});
}

std::optional<std::string> JavaEnv::callStringMethod(const JavaRef& obj, std::string_view name,
                                                     const JavaArgs& args) {
    return stringOf(call(obj, Member::Instance, name, args, {Returns::Kind::String, {}}).object);
}

JavaRef JavaEnv::callObjectMethod(const JavaRef& obj, std::string_view name, std::string_view returnClass,
                                  const JavaArgs& args) {
    // The move takes the reference out of the temporary Result, so ownership passes to the caller
    // instead of ending with the statement.
    return std::move(
        call(obj, Member::Instance, name, args, {Returns::Kind::Object, std::string(returnClass)}).object);
}

bool JavaEnv::callStaticBooleanMethod(const JavaRef& cls, std::string_view name, const JavaArgs& args) {
    return call(cls, Member::Static, name, args, {Returns::Kind::Boolean, {}}).boolean;
}

void JavaEnv::callStaticVoidMethod(const JavaRef& cls, std::string_view name, const JavaArgs& args) {
    call(cls, Member::Static, name, args, {Returns::Kind::Void, {}});
}

std::optional<std::string> JavaEnv::callStaticStringMethod(const JavaRef& cls, std::string_view name,
                                                           const JavaArgs& args) {
    return stringOf(call(cls, Member::Static, name, args, {Returns::Kind::String, {}}).object);
}

JavaRef JavaEnv::callStaticObjectMethod(const JavaRef& cls, std::string_view name,
                                        std::string_view returnClass, const JavaArgs& args) {
    return std::move(
        call(cls, Member::Static, name, args, {Returns::Kind::Object, std::string(returnClass)}).object);
}

JavaRef JavaEnv::currentActivity() {
    JavaRef player = findClass(kPlayerClass);
    JavaRef activity = getStaticObjectField(player, kCurrentActivityField, kActivitySignature);
    // The field can legitimately be null, which getStaticObjectField() passes on as an empty
    // reference. Throwing here means callers can use the result without a null check.
    if (!activity) {
        throw NativeCallError(std::string(kPlayerClass) + "." + std::string(kCurrentActivityField) +
                              " is null (no current activity)");
    }
    return activity;
}

} // namespace sk
