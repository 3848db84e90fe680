/*
 * Installs the two built Debian packages once into a temporary root and checks the result from
 * outside. A suite-wide setup makes the root with an empty dpkg database and installs both
 * packages. The tests then read that tree through dpkg, dpkg-query, the shell and CProfile: the
 * file lists, conffiles and dependencies, the example profile, that the binaries and units run,
 * log rotation, and finally purging. Every check reads the same shared root, and the purge test
 * removes what the others read, so it has to run last.
 */
#include "CProfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Paths as they are on the installed machine; Root() puts them under the temporary root before any
// file is touched.
const std::string kLibDir = TAVRINE_LIBDIR;
const std::string kPrefix = TAVRINE_PREFIX;

// Runs a shell command and returns its standard output; fails the test on
// a non-zero exit status.
std::string Shell(const std::string& command)
{
    std::string out;
    // Standard error is merged into the returned text, so the failure message shows what the
    // command printed.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    // A failed popen returns an empty string without failing the test.
    if (!pipe)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    // The exit check is an EXPECT, so a failing command is reported but the caller goes on with
    // whatever output it got.
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

// Empty lines are dropped, so a trailing newline from ls or dpkg does not count as an entry.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat is used, so a symlink counts as existing even if its target is missing.
    return lstat(path.c_str(), &st) == 0;
}

// The package installed into a fresh root with its own dpkg database; the
// maintainer scripts see that root as $DPKG_ROOT and leave the machine's
// own systemd alone.
class PackageTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        char dir[] = "/tmp/package-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        s_root = dir;
        // The globs must each match exactly one file; a stale second build in the package folder
        // fails the setup.
        const std::string main = Shell("ls " TAVRINE_PACKAGE_DIR "/tavrine_*.deb");
        const std::string server = Shell("ls " TAVRINE_PACKAGE_DIR "/tavrine-halsend_*.deb");
        ASSERT_EQ(Lines(main).size(), 1u) << main;
        ASSERT_EQ(Lines(server).size(), 1u) << server;
        // dpkg --root refuses a root without these database folders and a status file.
        Shell("mkdir -p " + Root("/var/lib/dpkg/info") + " " + Root("/var/lib/dpkg/updates") + " && touch " +
            Root("/var/lib/dpkg/status"));
        // Dependencies such as libc6 are not present in the empty database, so they are forced;
        // both packages go in one call.
        Shell(Dpkg() + " --force-depends -i " + Lines(main)[0] + " " + Lines(server)[0]);
    }

    static void TearDownTestSuite() { Shell("rm -rf " + s_root); }

    static std::string Dpkg()
    {
        // Maintainer scripts run on the host with the root passed to them rather than in a chroot,
        // and the install log stays out of the host's log.
        return "dpkg --root=" + s_root + " --force-script-chrootless --log=/dev/null";
    }

    static std::string Root(const std::string& path) { return s_root + path; }

    // Files and links a package holds, directories left out.
    static std::set<std::string> PackagedFiles(const std::string& package)
    {
        std::set<std::string> files;
        // dpkg -L lists directories too. Only entries that exist under the root and are not
        // directories are kept, so listed paths missing from the tree are dropped as well.
        for (const std::string& path : Lines(Shell(Dpkg() + " -L " + package)))
        {
            struct stat st;
            if (lstat(Root(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                files.insert(path);
        }
        return files;
    }

    static std::string s_root;
};

std::string PackageTest::s_root;
} // namespace

// The management server is a package of its own, which a site installs on
// one machine; the main package holds everything else.
TEST_F(PackageTest, EachPackageHoldsItsPartAndNothingElse)
{
    const struct
    {
        const char* package;
        std::set<std::string> files;
    } packages[] = {
        {"tavrine",
         {
             kPrefix + "/sbin/dorvik",
             kPrefix + "/sbin/velcon",
             kPrefix + "/bin/halsenctl",
             kLibDir + "/libvoska.so.1",
             kLibDir + "/libvoska.so.1.30.10",
             kLibDir + "/libmvraidapi.so",
             kLibDir + "/libmvraidapi.so.1",
             kLibDir + "/libmvraidapi.so.1.30.10",
             kLibDir + "/libmvraid.so",
             kPrefix + "/include/Raidapi.h",
             kPrefix + "/lib/systemd/system/dorvik.service",
             kPrefix + "/share/man/man8/dorvik.8",
             kPrefix + "/share/man/man8/velcon.8",
             kPrefix + "/share/man/man1/halsenctl.1",
             "/etc/tavrine/Dorvik.rc",
             "/etc/tavrine/velcon.hlp",
             "/etc/logrotate.d/tavrine",
         }},
        {"tavrine-halsend",
         {
             kPrefix + "/sbin/halsend",
             kPrefix + "/lib/systemd/system/halsend.service",
             kPrefix + "/share/man/man8/halsend.8",
             kPrefix + "/share/tavrine/halsend-alerts.yml",
             kPrefix + "/share/tavrine/console/console.css",
             kPrefix + "/share/tavrine/console/console.js",
             kPrefix + "/share/tavrine/console/index.html",
             "/etc/tavrine/halsend.conf",
         }},
    };
    // The comparison is set equality, so a file added to either package fails as surely as a
    // missing one.
    for (const auto& p : packages)
        EXPECT_EQ(PackagedFiles(p.package), p.files) << p.package;
    struct stat st;
    ASSERT_EQ(stat(Root("/var/log/tavrine/misc").c_str(), &st), 0) << "the agent does not make its misc log folder";
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(PackageTest, EtcFilesAreConffilesAndDependenciesAreDeclared)
{
    const struct
    {
        const char* package;
        std::vector<std::string> conffiles;
        std::vector<std::string> depends;
    } packages[] = {
        {"tavrine",
         {"/etc/tavrine/Dorvik.rc", "/etc/tavrine/velcon.hlp", "/etc/logrotate.d/tavrine"},
         {"libc6", "libssl"}},
        // halsend runs on the main package's class library.
        {"tavrine-halsend", {"/etc/tavrine/halsend.conf"}, {"tavrine (= 1.30.10)", "libssl", "libcpp-httplib"}},
    };
    for (const auto& p : packages)
    {
        // The format prints Depends, then Conffiles; the checks only search for substrings, so
        // "libssl" matches a versioned name such as libssl3.
        const std::string fields = Shell("dpkg-query --admindir=" + Root("/var/lib/dpkg") +
                                         " -W -f='${Depends}\\n${Conffiles}\\n' " + p.package);
        for (const std::string& conffile : p.conffiles)
            EXPECT_NE(fields.find(conffile), std::string::npos) << p.package << ": " << fields;
        for (const std::string& depend : p.depends)
            EXPECT_NE(fields.find(depend), std::string::npos) << p.package << ": " << fields;
    }
    // The main package must not claim the server's configuration as its own conffile.
    EXPECT_EQ(Shell("dpkg-query --admindir=" + Root("/var/lib/dpkg") + " -W -f='${Conffiles}' tavrine")
                  .find("halsend"),
              std::string::npos);
}

TEST_F(PackageTest, ExampleProfileLoadsTheShippedPluginAndKeepsItsCommentsInert)
{
    const std::string path = Root("/etc/tavrine/Dorvik.rc");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the permission bits are compared: 0600 means owner read and write only.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the profile holds the agent identity";

    // A note line holding "=" or "[" would read as an entry or a section.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
    {
        // Only lines that start with '#' are notes; entries are left to CProfile below.
        if (!line.empty() && line[0] == '#')
        {
            EXPECT_EQ(line.find_first_of("=[]"), std::string::npos) << line;
        }
    }

    CProfile profile(path.c_str());
    int devices = 0, logs = 0;
    CString device, plugin;
    profile.GetProfile("Morliven", "NumOfDevice", &devices);
    profile.GetProfile("Morliven", "Device1", device);
    profile.GetProfile("Morliven", "Path1", plugin);
    profile.GetProfile("LogFile", "MaxNumber", &logs);
    EXPECT_EQ(devices, 1);
    EXPECT_STRNE(device.GetBuffer(), "");
    // The plugin path in the profile is an installed-machine path, so it is compared with kLibDir
    // and then looked up under the root.
    EXPECT_EQ(std::string(plugin.GetBuffer()), kLibDir + "/libmvraid.so");
    EXPECT_TRUE(Exists(Root(plugin.GetBuffer())));
    EXPECT_GT(logs, 0);
}

TEST_F(PackageTest, InstalledProgramsRunOnTheShippedLibraries)
{
    // The programs are made to load the libraries from the root rather than any copies installed
    // on the host.
    const std::string env = "LD_LIBRARY_PATH=" + Root(kLibDir) + " ";
    EXPECT_NE(Shell(env + Root(kPrefix + "/sbin/dorvik") + " --version").find("current version is : 1.30.10."),
              std::string::npos);
    EXPECT_NE(Shell(env + Root(kPrefix + "/bin/halsenctl") + " --help").find("Usage: halsenctl"), std::string::npos);
    // readelf -d lists the NEEDED entries, and velcon must link the versioned soname, not the
    // unversioned development link.
    const std::string needed = Shell("readelf -d " + Root(kPrefix + "/sbin/velcon"));
    EXPECT_NE(needed.find("[libmvraidapi.so.1]"), std::string::npos) << needed;
    const std::string unit = Shell("cat " + Root(kPrefix + "/lib/systemd/system/dorvik.service"));
    // The trailing newline makes sure ExecStart carries no arguments.
    EXPECT_NE(unit.find("ExecStart=" + kPrefix + "/sbin/dorvik\n"), std::string::npos) << unit;
    EXPECT_NE(Shell(env + Root(kPrefix + "/sbin/halsend") + " --help").find("usage: halsend"), std::string::npos);
    const std::string server = Shell("cat " + Root(kPrefix + "/lib/systemd/system/halsend.service"));
    EXPECT_NE(server.find("ExecStart=" + kPrefix + "/sbin/halsend\n"), std::string::npos) << server;
    EXPECT_NE(server.find("UMask=0077\n"), std::string::npos) << server;
}

// The agent keeps its misc log open, so the rule copies and truncates it.
TEST_F(PackageTest, LogRotationKeepsACopyAndEmptiesTheMiscLog)
{
    // This test uses the host's real /var/log/tavrine, not the root; only the logrotate state file
    // lives under the root.
    Shell("mkdir -p -m 0700 /var/log/tavrine/misc && printf 'line\\n' > /var/log/tavrine/misc/Misc3.log");
    Shell("logrotate -f -s " + Root("/logrotate.state") + " " + Root("/etc/logrotate.d/tavrine"));
    // The old contents move to the .log.1 copy and the live file is left empty in place, which
    // matches copy-and-truncate rotation.
    EXPECT_EQ(Shell("cat /var/log/tavrine/misc/Misc3.log.1"), "line\n");
    EXPECT_EQ(Shell("cat /var/log/tavrine/misc/Misc3.log"), "");
}

TEST_F(PackageTest, PurgeLeavesNothingBehind)
{
    // What a running agent would have added.
    Shell("echo account > " + Root("/etc/tavrine/ZELRAID.PWD") + " && echo log > " +
        Root("/var/log/tavrine/misc/Misc1.log"));
    // The file lists are taken before the purge, since dpkg keeps no list for a purged package.
    std::set<std::string> files = PackagedFiles("tavrine");
    for (const std::string& file : PackagedFiles("tavrine-halsend"))
        files.insert(file);
    Shell(Dpkg() + " --purge tavrine-halsend tavrine");
    for (const std::string& file : files)
        EXPECT_FALSE(Exists(Root(file))) << file;
    // The folders must go as well, even though they held the account and log files made above,
    // which no package lists.
    EXPECT_FALSE(Exists(Root("/etc/tavrine")));
    EXPECT_FALSE(Exists(Root("/var/log/tavrine")));
}
