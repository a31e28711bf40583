package android.app;

import android.content.ContentResolver;
import android.content.pm.PackageManager;

/** Minimal test stand-in with only the calls the identity gathering makes. */
public class Activity {
    private final String packageName;
    private final ContentResolver resolver;
    private final PackageManager packageManager;

    public Activity(String packageName, ContentResolver resolver, PackageManager packageManager) {
        this.packageName = packageName;
        this.resolver = resolver;
        this.packageManager = packageManager;
    }

    public ContentResolver getContentResolver() { return resolver; }

    public PackageManager getPackageManager() { return packageManager; }

    public String getPackageName() { return packageName; }
}
