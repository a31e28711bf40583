#pragma once
// The real JNI back-end of JavaEnv, over a JNIEnv of the current thread (the Android build; the JVM
// tests). Every local reference JNI hands back is wrapped at once, so it is deleted when the call that
// made it returns or fails. A Java exception is described (its toString()) into the NativeCallError
// and cleared, so no exception is left pending for the next call.
//
// Strings cross as UTF-16 (NewString / GetStringRegion), never as JNI's modified UTF-8, so any text
// of the game arrives intact.
//
// Classes are found with FindClass, or, when a class loader is given, with its loadClass(); native
// threads that Java did not start see only the system classes through FindClass and need the app's
// loader.

#include "platform/jni/JavaEnv.h"

#include <jni.h>

namespace sk {

class JniEnv : public JavaEnv {
public:
    /// `env` belongs to the calling thread and must outlive this object. `classLoader` (optional) is
    /// held as a global reference until destruction.
    explicit JniEnv(JNIEnv* env, jobject classLoader = nullptr);
    ~JniEnv() override;
    JniEnv(const JniEnv&) = delete;
    JniEnv& operator=(const JniEnv&) = delete;

    JNIEnv* jni() const { return m_env; }

protected:
    JavaRef doFindClass(const std::string& slashedName) override;
    JavaRef doGetField(const JavaRef& target, Member member, std::string_view name,
                       std::string_view signature) override;
    /// Asks the class by reflection for the field's declared type (Class.getField, which also finds an
    /// inherited public field, then Class.getDeclaredField), then reads it as any static field.
    JavaRef doGetStaticFieldOfAnyType(const JavaRef& cls, std::string_view name) override;
    Result doCall(const JavaRef& target, Member member, std::string_view name, const std::string& signature,
                  const JavaArgs& args, const Returns& returns) override;
    std::string doStringValue(const JavaRef& str) override;
    void doDeleteLocalRef(void* ref) noexcept override;

private:
    JavaRef local(jobject ref) { return adopt(ref); }
    static jobject get(const JavaRef& ref) { return static_cast<jobject>(raw(ref)); }
    /// Raises NativeCallError with `what` and, when an exception is pending, its description (the
    /// exception is cleared first).
    [[noreturn]] void fail(const std::string& what);
    /// The same, with the message "<kind><class name>.<member>".
    [[noreturn]] void fail(const std::string& kind, jclass owner, const std::string& member);
    /// The pending exception's toString(), cleared; empty when none is pending.
    std::string describePendingException();
    /// The binary name of a class ("a.b.C"), for messages.
    std::string className(jclass cls);
    /// The text of a String; empty (and the exception cleared) when it cannot be read.
    std::string textOf(jstring str);
    JavaRef newString(const std::string& text);
    /// For instance members the object's class (owned); for static ones a null ref after checking
    /// that the target is a class.
    JavaRef ownerOf(const JavaRef& target, Member member, const std::string& what);

    JNIEnv* m_env;
    jclass m_classClass = nullptr;  ///< global reference to java.lang.Class
    jclass m_stringClass = nullptr; ///< global reference to java.lang.String
    jmethodID m_getName = nullptr;  ///< Class.getName()
    jobject m_loader = nullptr;     ///< global reference
};

} // namespace sk
