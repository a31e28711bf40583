# Finds the JDK for the real JNI back-end and its JVM tests: jni.h (JNI::JNI), libjvm (JNI::JVM) and the
# matching javac (SKARVEL_JAVAC). JAVA_HOME (variable or environment) wins; without it the JDK is the
# one whose javac is on the PATH, since CMake's own search misses Debian's versioned JDK folders.
if(NOT JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME})
  find_program(SKARVEL_JAVAC_ON_PATH javac)
  if(SKARVEL_JAVAC_ON_PATH)
    file(REAL_PATH "${SKARVEL_JAVAC_ON_PATH}" _skarvel_javac)
    get_filename_component(_skarvel_jdk "${_skarvel_javac}" DIRECTORY)
    get_filename_component(_skarvel_jdk "${_skarvel_jdk}" DIRECTORY)
    if(EXISTS "${_skarvel_jdk}/include/jni.h")
      set(JAVA_HOME "${_skarvel_jdk}")
    endif()
  endif()
endif()
find_package(JNI QUIET COMPONENTS JVM)
if(JNI_FOUND)
  get_filename_component(_skarvel_jdk "${JAVA_INCLUDE_PATH}" DIRECTORY)
  find_program(SKARVEL_JAVAC javac HINTS "${_skarvel_jdk}/bin" NO_DEFAULT_PATH)
endif()
