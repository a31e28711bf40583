package android.content.pm;

/** Minimal test stand-in. */
public class PackageInfo {
    public String packageName;
    public String versionName;
}
