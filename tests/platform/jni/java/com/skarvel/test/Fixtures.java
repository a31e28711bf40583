package com.skarvel.test;

import android.app.Activity;
import android.content.ContentResolver;
import android.content.pm.PackageManager;
import com.skarvel.engine.PlayerActivity;
import java.io.File;
import java.net.MalformedURLException;
import java.net.URL;
import java.net.URLClassLoader;

/** Set-up helpers for the JNI tests. */
public class Fixtures {
    /** A class loader that sees only the JDK and the classes under `dir` (none when it is empty). */
    public static ClassLoader isolatedLoader(String dir) throws MalformedURLException {
        URL[] urls = dir.isEmpty() ? new URL[0] : new URL[] {new File(dir).toURI().toURL()};
        return new URLClassLoader(urls, null);
    }

    /** Makes an activity with this package, version name and Android ID the current one; an empty
     *  version name or Android ID stands for none (null on the Java side). */
    public static void installActivity(String packageName, String versionName, String androidId) {
        ContentResolver resolver = new ContentResolver();
        if (!androidId.isEmpty()) {
            resolver.secureSettings.put("android_id", androidId);
        }
        String version = versionName.isEmpty() ? null : versionName;
        PlayerActivity.currentActivity = new Activity(packageName, resolver, new PackageManager(packageName, version));
    }

    public static void clearActivity() { PlayerActivity.currentActivity = null; }

    /** Whether the last getPackageInfo call on the current activity's package manager had these flags. */
    public static boolean lastPackageInfoFlagsWere(int flags) {
        return PlayerActivity.currentActivity.getPackageManager().lastFlags == flags;
    }
}
