package android.content.pm;

/** Minimal test stand-in: knows one installed package. */
public class PackageManager {
    public static class NameNotFoundException extends Exception {
        private static final long serialVersionUID = 1L;

        public NameNotFoundException(String name) { super(name); }
    }

    private final String installed;
    private final String versionName;
    public int lastFlags = -1;

    public PackageManager(String installed, String versionName) {
        this.installed = installed;
        this.versionName = versionName;
    }

    public PackageInfo getPackageInfo(String packageName, int flags) throws NameNotFoundException {
        lastFlags = flags;
        if (!packageName.equals(installed)) {
            throw new NameNotFoundException(packageName);
        }
        PackageInfo info = new PackageInfo();
        info.packageName = packageName;
        info.versionName = versionName;
        return info;
    }
}
