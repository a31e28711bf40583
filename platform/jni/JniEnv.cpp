/*
 * Carries out the field, method, class and string operations of JavaEnv through JNI calls on one
 * thread's JNIEnv. An operation first settles which class owns the member, then looks up its ID,
 * makes the call and checks for a Java exception before the result is used. Local references go
 * through local(), so they are released on return and on a throw alike. Failures that may have a
 * Java exception pending go through fail(), which clears it and adds its description to the
 * NativeCallError. The class references and the getName ID set up by the constructor are shared by
 * the type checks and the error messages.
 */
#include "platform/jni/JniEnv.h"

#include "platform/core/Error.h"
#include "platform/jni/JavaString.h"

#include <vector>

namespace sk {

namespace {

constexpr const char* kUnknownException = "a Java exception whose description could not be read";

} // namespace

JniEnv::JniEnv(JNIEnv* env, jobject classLoader) : m_env(env) {
    if (!m_env) {
        throw NativeCallError("JniEnv: no JNIEnv for this thread");
    }
    JavaRef classClass = local(m_env->FindClass("java/lang/Class"));
    if (!classClass) {
        fail("JniEnv: java.lang.Class not found");
    }
    m_getName = m_env->GetMethodID(static_cast<jclass>(get(classClass)), "getName", "()Ljava/lang/String;");
    if (!m_getName) {
        fail("JniEnv: java.lang.Class.getName not found");
    }
    JavaRef stringClass = local(m_env->FindClass("java/lang/String"));
    if (!stringClass) {
        fail("JniEnv: java.lang.String not found");
    }
    // The local references above end with this constructor, so the classes kept for later calls
    // need global ones. They also keep java.lang.Class loaded, which m_getName depends on to stay
    // valid.
    m_classClass = static_cast<jclass>(m_env->NewGlobalRef(get(classClass)));
    m_stringClass = static_cast<jclass>(m_env->NewGlobalRef(get(stringClass)));
    if (classLoader) {
        m_loader = m_env->NewGlobalRef(classLoader);
    }
}

// Deletes through the stored JNIEnv, so destruction has to happen on that JNIEnv's thread while it
// is still valid.
JniEnv::~JniEnv() {
    if (m_loader) {
        m_env->DeleteGlobalRef(m_loader);
    }
    m_env->DeleteGlobalRef(m_stringClass);
    m_env->DeleteGlobalRef(m_classClass);
}

void JniEnv::doDeleteLocalRef(void* ref) noexcept {
    m_env->DeleteLocalRef(static_cast<jobject>(ref));
}

std::string JniEnv::textOf(jstring str) {
    // Counts UTF-16 units, not characters: "a" followed by U+1F600 has length 3. GetStringRegion
    // copies exactly that many units, so the buffer needs no terminator.
    jsize length = m_env->GetStringLength(str);
    std::u16string units(static_cast<size_t>(length), u'\0');
    m_env->GetStringRegion(str, 0, length, reinterpret_cast<jchar*>(units.data()));
    if (m_env->ExceptionCheck()) {
        m_env->ExceptionClear();
        return {};
    }
    return utf16ToUtf8(units);
}

std::string JniEnv::describePendingException() {
    jthrowable thrown = m_env->ExceptionOccurred();
    if (!thrown) {
        return {};
    }
    // JNI allows very few calls while an exception is pending, so it is cleared before the class
    // and toString() are looked up. The thrown object stays usable through its local reference.
    m_env->ExceptionClear();
    JavaRef exception = local(thrown);
    JavaRef cls = local(m_env->GetObjectClass(thrown));
    jmethodID toString =
        m_env->GetMethodID(static_cast<jclass>(get(cls)), "toString", "()Ljava/lang/String;");
    if (!toString) {
        m_env->ExceptionClear();
        return kUnknownException;
    }
    JavaRef text = local(m_env->CallObjectMethod(thrown, toString));
    // toString() is Java code and may itself throw or return null. That second exception is
    // cleared too, and a fixed text is returned, so the original failure can still be reported.
    if (m_env->ExceptionCheck() || !text) {
        m_env->ExceptionClear();
        return kUnknownException;
    }
    return textOf(static_cast<jstring>(get(text)));
}

// Calls Class.getName() on the class object, so no exception may be pending on entry. A failure
// gives a placeholder instead of raising, because this text is mostly needed while another error
// is being built.
std::string JniEnv::className(jclass cls) {
    JavaRef name = local(m_env->CallObjectMethod(cls, m_getName));
    if (m_env->ExceptionCheck() || !name) {
        m_env->ExceptionClear();
        return "<unknown class>";
    }
    return textOf(static_cast<jstring>(get(name)));
}

void JniEnv::fail(const std::string& what) {
    std::string exception = describePendingException();
    throw NativeCallError(exception.empty() ? what : what + ": " + exception);
}

void JniEnv::fail(const std::string& kind, jclass owner, const std::string& member) {
    // Has to come before className(), which calls into Java and so needs the pending exception
    // cleared. The other order would make that call illegal and lose the real cause.
    std::string exception = describePendingException();
    std::string what = kind + className(owner) + "." + member;
    throw NativeCallError(exception.empty() ? what : what + ": " + exception);
}

JavaRef JniEnv::newString(const std::string& text) {
    std::u16string units = utf8ToUtf16(text);
    JavaRef str = local(
        m_env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size())));
    if (!str) {
        fail("cannot create a java.lang.String");
    }
    return str;
}

// The caller has to keep the returned reference in scope for as long as it uses the jclass taken
// from it. For a static member the target is itself the class, so there is nothing extra to own.
// The IsInstanceOf check matters because passing a non-class object to the static lookups is
// undefined in JNI.
JavaRef JniEnv::ownerOf(const JavaRef& target, Member member, const std::string& what) {
    if (member == Member::Instance) {
        return local(m_env->GetObjectClass(get(target)));
    }
    if (!m_env->IsInstanceOf(get(target), m_classClass)) {
        throw NativeCallError(what + ": the target is not a class");
    }
    return {};
}

JavaRef JniEnv::doFindClass(const std::string& slashedName) {
    if (!m_loader) {
        JavaRef cls = local(m_env->FindClass(slashedName.c_str()));
        if (!cls) {
            fail("class not found: " + dotted(slashedName));
        }
        return cls;
    }
    // loadClass() expects the dotted name, while FindClass above takes the slashed one.
    JavaRef name = newString(dotted(slashedName));
    JavaRef loaderClass = local(m_env->GetObjectClass(m_loader));
    jmethodID loadClass = m_env->GetMethodID(static_cast<jclass>(get(loaderClass)), "loadClass",
                                             "(Ljava/lang/String;)Ljava/lang/Class;");
    if (!loadClass) {
        fail("the class loader has no loadClass");
    }
    JavaRef cls = local(m_env->CallObjectMethod(m_loader, loadClass, get(name)));
    if (m_env->ExceptionCheck() || !cls) {
        fail("class not found: " + dotted(slashedName));
    }
    return cls;
}

JavaRef JniEnv::doGetField(const JavaRef& target, Member member, std::string_view name,
                           std::string_view signature) {
    std::string field(name);
    std::string type(signature);
    bool isStatic = member == Member::Static;
    // Owns the class that `owner` points to for an instance field, so it must outlive the lookup
    // and the error messages below.
    JavaRef objectClass = ownerOf(target, member, "field " + field);
    jclass owner = isStatic ? static_cast<jclass>(get(target)) : static_cast<jclass>(get(objectClass));
    jfieldID id = isStatic ? m_env->GetStaticFieldID(owner, field.c_str(), type.c_str())
                           : m_env->GetFieldID(owner, field.c_str(), type.c_str());
    if (!id) {
        fail(isStatic ? "no static field " : "no field ", owner, field + " of type " + type);
    }
    JavaRef value =
        local(isStatic ? m_env->GetStaticObjectField(owner, id) : m_env->GetObjectField(get(target), id));
    // A null value is a legitimate field content, so only a pending exception counts as a failed
    // read.
    if (m_env->ExceptionCheck()) {
        fail("cannot read ", owner, field);
    }
    return value;
}

// Works in two stages: reflection finds the field and its declared type, then doGetField() reads
// it with a descriptor built from that type. The exact type is needed because GetStaticFieldID
// matches the declared type and not the object's class: a field declared as Object is found only
// with "Ljava/lang/Object;", even when it holds an Activity.
JavaRef JniEnv::doGetStaticFieldOfAnyType(const JavaRef& cls, std::string_view name) {
    const std::string field(name);
    ownerOf(cls, Member::Static, "field " + field); // raises unless the target is a class
    jclass owner = static_cast<jclass>(get(cls));
    JavaRef fieldName = newString(field);
    const auto method = [&](jclass of, const char* id, const char* signature) {
        jmethodID m = m_env->GetMethodID(of, id, signature);
        if (!m) {
            fail(std::string("JniEnv: ") + id + " not found");
        }
        return m;
    };
    // Runs after a reflective call and before its result is used, since the value returned by a
    // call that threw means nothing.
    const auto check = [&](const char* what) {
        if (m_env->ExceptionCheck()) {
            fail(what, owner, field);
        }
    };
    constexpr const char* kLookup = "(Ljava/lang/String;)Ljava/lang/reflect/Field;";
    JavaRef reflected =
        local(m_env->CallObjectMethod(owner, method(m_classClass, "getField", kLookup), get(fieldName)));
    if (m_env->ExceptionCheck() || !reflected) {
        m_env->ExceptionClear(); // not public, or not there: the class's own declared fields next
        // getDeclaredField() also sees non-public fields, but only those declared by this very
        // class, so a non-public field of a superclass ends in the error below.
        reflected = local(m_env->CallObjectMethod(owner, method(m_classClass, "getDeclaredField", kLookup),
                                                  get(fieldName)));
        if (m_env->ExceptionCheck() || !reflected) {
            fail("no static field ", owner, field);
        }
    }
    JavaRef fieldClass = local(m_env->GetObjectClass(get(reflected)));
    const auto reflectedClass = static_cast<jclass>(get(fieldClass));
    const jint modifiers =
        m_env->CallIntMethod(get(reflected), method(reflectedClass, "getModifiers", "()I"));
    check("cannot look up the modifiers of ");
    constexpr jint kStatic = 0x0008; // java.lang.reflect.Modifier.STATIC
    // The modifiers are a bit set: public static final is 0x0019, and masking with 0x0008 leaves
    // 0x0008, while public final (0x0011) leaves 0.
    if ((modifiers & kStatic) == 0) {
        throw NativeCallError("field " + className(owner) + "." + field + " is not static");
    }
    JavaRef type = local(
        m_env->CallObjectMethod(get(reflected), method(reflectedClass, "getType", "()Ljava/lang/Class;")));
    check("cannot look up the type of ");
    const bool primitive =
        m_env->CallBooleanMethod(get(type), method(m_classClass, "isPrimitive", "()Z")) == JNI_TRUE;
    check("cannot look up the type of ");
    const std::string typeName = className(static_cast<jclass>(get(type)));
    if (primitive) {
        throw NativeCallError("static field " + className(owner) + "." + field + " holds a " + typeName +
                              ", not an object");
    }
    // Class names of arrays are already descriptors ("[Ljava.lang.String;"), in dotted form.
    const std::string signature =
        typeName.rfind('[', 0) == 0 ? slashed(typeName) : objectDescriptor(typeName);
    // Reading through a JNI field ID skips Java's access checks, so a private field found above
    // needs no setAccessible().
    return doGetField(cls, Member::Static, field, signature);
}

JniEnv::Result JniEnv::doCall(const JavaRef& target, Member member, std::string_view name,
                              const std::string& signature, const JavaArgs& args, const Returns& returns) {
    std::string method(name);
    bool isStatic = member == Member::Static;
    JavaRef objectClass = ownerOf(target, member, "method " + method);
    jclass owner = isStatic ? static_cast<jclass>(get(target)) : static_cast<jclass>(get(objectClass));
    // The lookup matches the whole signature, return type included. An int and a String argument
    // with no result need a method declared exactly as "(ILjava/lang/String;)V"; a long parameter
    // or a boolean result would not match.
    jmethodID id = isStatic ? m_env->GetStaticMethodID(owner, method.c_str(), signature.c_str())
                            : m_env->GetMethodID(owner, method.c_str(), signature.c_str());
    if (!id) {
        fail(isStatic ? "no static method " : "no method ", owner, method + signature);
    }

    std::vector<JavaRef> strings; // the String arguments live until the call returns
    // One slot per argument, in order. JNI reads the union member that the signature calls for, so
    // an int must be stored in `i` and a reference in `l`.
    std::vector<jvalue> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        switch (args[i].kind()) {
        case JavaArg::Kind::Int:
            values[i].i = args[i].intValue();
            break;
        case JavaArg::Kind::String:
            strings.push_back(newString(args[i].text()));
            // The raw handle stays valid when the vector grows, because moving a JavaRef passes
            // the same reference on without releasing it.
            values[i].l = get(strings.back());
            break;
        case JavaArg::Kind::Object:
            // An object argument without a JavaRef is passed as a Java null.
            values[i].l = args[i].ref() ? get(*args[i].ref()) : nullptr;
            break;
        }
    }

    jobject obj = get(target);
    const jvalue* argv = values.data();
    Result result;
    switch (returns.kind) {
    case Returns::Kind::Void:
        isStatic ? m_env->CallStaticVoidMethodA(owner, id, argv) : m_env->CallVoidMethodA(obj, id, argv);
        break;
    case Returns::Kind::Boolean:
        result.boolean = (isStatic ? m_env->CallStaticBooleanMethodA(owner, id, argv)
                                   : m_env->CallBooleanMethodA(obj, id, argv)) == JNI_TRUE;
        break;
    case Returns::Kind::String:
    case Returns::Kind::Object:
        result.object = local(isStatic ? m_env->CallStaticObjectMethodA(owner, id, argv)
                                       : m_env->CallObjectMethodA(obj, id, argv));
        break;
    }
    // One check serves all result kinds. If the method threw, the result is dropped and the error
    // reads like "a.b.C.run(I)V threw: " followed by the exception's text.
    if (m_env->ExceptionCheck()) {
        fail("", owner, method + signature + " threw");
    }
    return result;
}

std::string JniEnv::doStringValue(const JavaRef& str) {
    // The JNI string functions are undefined on other objects, so the type is checked before the
    // cast.
    if (!m_env->IsInstanceOf(get(str), m_stringClass)) {
        throw NativeCallError("JniEnv: object is not a java.lang.String");
    }
    return textOf(static_cast<jstring>(get(str)));
}

} // namespace sk
