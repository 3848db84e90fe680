// zelsim: sets up and steers the simulated RAID controller of a sandbox.

#include "SimDriver.h"
#include "SimGarble.h"
#include "SimModel.h"
#include "SimProcFiles.h"
#include "SimShow.h"
#include "SimStore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace zelsim;

namespace
{
// This is a printf format: main fills its single %s with PresetNames(), the list of accepted
// presets.
const char kUsage[] =
    "usage: zelsim COMMAND [ARGS]\n"
    "  init PRESET                      new state from a preset (%s)\n"
    "  show | events | scsi             the state, the queued events, the SCSI control writes\n"
    "  fail-disk A P | remove-disk A P  disk at adapter A, position P (channel x 2 + device)\n"
    "  insert-disk A P [MODEL [SECTORS]]\n"
    "  set-smart A P STATUS             0 n/a, 1 ok, 2 failing, 3 unsupported\n"
    "  set-battery A FIELD VALUE        module, pack, status, cycles, temp, voltage\n"
    "  set-fan A CH RPM | set-temp A CH HALFDEGREES\n"
    "  set-power A CH on|off|5v MV|12v MV\n"
    "  set-rate PERCENT                 activity progress per second (0 stops the clock)\n"
    "  step PERCENT                     advance every running activity\n"
    "  mount TEXT                       what /proc/mounts lists\n"
    "  devices TEXT|generated           what /proc/devices lists\n"
    "  driver ok|none|old|low-major|unopenable|major N|version MAJOR.MINOR|adapters N|module-size BYTES\n"
    "                                   (unopenable: listed, but every open of its node is refused)\n"
    "  printk [LEVELS]                  the kernel message levels and what was written to them,\n"
    "                                   or set the levels (\"7 4 1 7\") without recording a write\n"
    "  fault CODE fail|garbage N        the next N requests of CODE (hex) fail or answer noise\n"
    "  garble SEED|off                  damage every answer of the driver (lengths, counts, offsets,\n"
    "                                   cut records, flipped bits), the same way for the same seed\n"
    "  busy on|off\n"
    "  set SETTING VALUE                hot-spares, write-cache, hot-swap, buzzer, smart-check\n";

using Args = std::vector<std::string>;

// Thrown by the command helpers, including from inside the lambdas that Change runs. main prints
// the message after "zelsim: " and exits with 1.
struct Failure
{
    std::string message;
};

// Base 0 reads "0x10" as 16 and a leading 0 as octal. The whole text must be used, so "08" fails
// at the 8, and "12ab" fails as well.
long Number(const std::string& text)
{
    char* end = nullptr;
    long v = strtol(text.c_str(), &end, 0);
    if (text.empty() || *end)
        throw Failure{"not a number: " + text};
    return v;
}

// Turns a percentage into thousandths of a percent, rounded to the nearest: "1.5" gives 1500 and
// "0.0004" gives 0. The cap of 1e6 keeps the result at or below 1e9, which fits in uint32_t.
uint32_t Thousandths(const std::string& text)
{
    char* end = nullptr;
    double v = strtod(text.c_str(), &end);
    if (text.empty() || *end || v < 0 || v > 1e6)
        throw Failure{"not a rate: " + text};
    return static_cast<uint32_t>(v * 1000 + 0.5);
}

// n counts the words after the command word in a[0]. For example, "fail-disk 0" has size 2, so
// Need(a, 2) throws.
void Need(const Args& a, size_t n)
{
    if (a.size() < n + 1)
        throw Failure{"missing arguments for " + a[0]};
}

// Runs change on the state inside UpdateState. A false from UpdateState means no state exists yet,
// and the message points to init. A false from change itself means the command was refused.
void Change(const std::function<bool(SimState&)>& change)
{
    bool ok = true;
    if (!UpdateState([&](SimState& s) { ok = change(s); }))
        throw Failure{"no simulator state at " + StatePath() + " (run zelsim init PRESET)"};
    if (!ok)
        throw Failure{"the simulated hardware refused that"};
}

// Goes through Change so that a missing state gets the same message. The show step cannot refuse,
// so it always returns true.
void Print(const std::function<std::string(const SimState&)>& show)
{
    Change([&](SimState& s) {
        std::cout << show(s);
        return true;
    });
}

// Builds a fresh state from the named preset and stamps clockMs with the present time before
// writing it. The record holds kilobytes of tables and text, so it is allocated on the heap.
void Init(const Args& a)
{
    Need(a, 1);
    auto s = std::make_unique<SimState>();
    if (!InitPreset(*s, a[1]))
        throw Failure{"unknown preset " + a[1] + " (" + PresetNames() + ")"};
    s->clockMs = NowMs();
    if (!WriteState(*s))
        throw Failure{"cannot write " + StatePath()};
}

void DiskCommand(const Args& a)
{
    // Adapter and position are parsed before Change runs, so a bad number fails before any update
    // is attempted.
    Need(a, 2);
    int adapter = Number(a[1]);
    int position = Number(a[2]);
    Change([&](SimState& s) {
        if (a[0] == "fail-disk")
            return FailDisk(s, adapter, position);
        if (a[0] == "remove-disk")
            return RemoveDisk(s, adapter, position);
        if (a[0] == "set-smart")
        {
            // set-smart takes its status as a fourth word. It is checked only here because the
            // other disk commands do not need it.
            Need(a, 3);
            return SetSmart(s, adapter, position, static_cast<uint8_t>(Number(a[3])));
        }
        // The remaining case is insert-disk, which falls back to a default model and sector count
        // when MODEL or SECTORS is left out.
        std::string model = a.size() > 3 ? a[3] : "ZELSIM HD-80G";
        uint32_t sectors = a.size() > 4 ? Number(a[4]) : 156301488;
        return InsertDisk(s, adapter, position, model.c_str(), sectors);
    });
}

void Battery(const Args& a)
{
    Need(a, 3);
    int adapter = Number(a[1]);
    // VALUE is parsed before FIELD is checked, so a bad number is reported ahead of an unknown
    // field.
    long value = Number(a[3]);
    Change([&](SimState& s) {
        // Negative adapters are refused before HasAdapter sees them.
        if (adapter < 0 || !HasAdapter(s, adapter))
            return false;
        zelsim::Battery& b = s.adapters[adapter].battery;
        const std::string& f = a[2];
        // The 16-bit fields keep only the low 16 bits of the value: cycles 70000 stores 4464. An
        // unknown field name makes the command refused.
        if (f == "module")
            b.module = value;
        else if (f == "pack")
            b.pack = value;
        else if (f == "status")
            b.chargeStatus = static_cast<uint16_t>(value);
        else if (f == "cycles")
            b.cycles = static_cast<uint16_t>(value);
        else if (f == "temp")
            b.temperature = static_cast<uint16_t>(value);
        else if (f == "voltage")
            b.voltage = static_cast<uint16_t>(value);
        else
            return false;
        return true;
    });
}

void Enclosure(const Args& a)
{
    Need(a, 3);
    int adapter = Number(a[1]);
    int channel = Number(a[2]);
    Change([&](SimState& s) {
        // set-fan and set-temp take their value as the fourth word. set-power takes on or off
        // there, or 5v or 12v followed by millivolts as a fifth word, and Need demands that fifth
        // word only for the voltage form.
        if (a[0] == "set-fan")
            return SetFan(s, adapter, channel, Number(a[3]));
        if (a[0] == "set-temp")
            return SetTemperature(s, adapter, channel, Number(a[3]));
        if (a[3] == "on" || a[3] == "off")
            return SetPower(s, adapter, channel, a[3] == "on");
        Need(a, 4);
        if (a[3] != "5v" && a[3] != "12v")
            return false;
        return SetVoltage(s, adapter, channel, a[3] == "12v", Number(a[4]));
    });
}

// Each word changes one aspect of how the driver appears. module-size must lie between 0 and
// UINT32_MAX. An unknown word, or a word missing its value, makes the command refused.
void Driver(const Args& a)
{
    Need(a, 1);
    Change([&](SimState& s) {
        const std::string& w = a[1];
        // "ok" restores a loaded driver with major 253 and version 1.12.3, and allows opens again.
        // Other fields, such as the node and the adapter count, stay as they were.
        if (w == "ok")
        {
            s.driverLoaded = 1;
            s.major = 253;
            s.driverVersion = PackVersion(1, 12, 3);
            s.nodeRefused = 0;
        }
        else if (w == "unopenable")
            s.nodeRefused = 1;
        else if (w == "none")
            s.driverLoaded = 0;
        else if (w == "old")
            s.driverVersion = PackVersion(1, 10, 0);
        else if (w == "low-major")
            s.major = 60;
        else if (w == "major" && a.size() > 2)
            s.major = Number(a[2]);
        else if (w == "module-size" && a.size() > 2 && Number(a[2]) >= 0 && Number(a[2]) <= UINT32_MAX)
            s.moduleSize = Number(a[2]);
        else if (w == "adapters" && a.size() > 2)
            s.numAdapters = Number(a[2]); // more than two: only two answer
        else if (w == "version" && a.size() > 2)
        {
            unsigned major = 0, minor = 0, beta = 0;
            // MAJOR.MINOR is enough, since sscanf must fill at least two fields and beta stays 0.
            // So "2.5" packs as PackVersion(2, 5, 0), while "2" alone is refused.
            if (sscanf(a[2].c_str(), "%u.%u.%u", &major, &minor, &beta) < 2)
                return false;
            s.driverVersion = PackVersion(major, minor, beta);
        }
        else
            return false;
        return true;
    });
}

void FaultCommand(const Args& a)
{
    Need(a, 3);
    // CODE is read as hexadecimal, so "1A" is 0x1A.
    uint32_t code = static_cast<uint32_t>(strtoul(a[1].c_str(), nullptr, 16));
    FaultMode mode = a[2] == "fail" ? FaultMode::Fail : a[2] == "garbage" ? FaultMode::Garbage : FaultMode::None;
    // The mode is checked before the state is opened, so an invalid word never reaches SetFault.
    if (mode == FaultMode::None)
        throw Failure{"fault mode must be fail or garbage"};
    uint32_t count = Number(a[3]);
    Change([&](SimState& s) { return SetFault(s, code, mode, count); });
}

void GarbleCommand(const Args& a)
{
    Need(a, 1);
    // Anything other than "off" must be a number. A seed of 0 is accepted: StartGarbling then
    // starts its generator at 1 while show still reports seed 0.
    if (a[1] == "off")
        Change([](SimState& s) { return StopGarbling(s), true; });
    else
    {
        // A negative seed wraps, so "-1" becomes 4294967295.
        uint32_t seed = static_cast<uint32_t>(Number(a[1]));
        Change([&](SimState& s) { return StartGarbling(s, seed), true; });
    }
}

void TextCommand(const Args& a)
{
    Need(a, 1);
    Change([&](SimState& s) {
        // mount and devices share this path and differ only in the destination buffer and its
        // size.
        bool mounts = a[0] == "mount";
        char* dest = mounts ? s.mounts : s.devicesText;
        size_t size = mounts ? sizeof(s.mounts) : sizeof(s.devicesText);
        // For devices, the word "generated" clears useDevicesText so the generated listing
        // returns. Any other text turns the replacement listing on.
        if (!mounts)
            s.useDevicesText = a[1] != "generated";
        // The text and its terminating NUL must fit, so at most size - 1 characters are accepted.
        // Longer text is refused rather than cut.
        if (a[1].size() >= size)
            return false;
        snprintf(dest, size, "%s", a[1].c_str());
        return true;
    });
}

void Setting(const Args& a)
{
    Need(a, 2);
    // Any nonzero number stores 1 and zero stores 0, so "set buzzer 5" turns the buzzer on.
    uint32_t value = Number(a[2]) != 0;
    Change([&](SimState& s) {
        const std::string& k = a[1];
        // An unknown setting name leaves field null, and the command is refused.
        uint32_t* field = k == "hot-spares"    ? &s.settings.hotSpares
                          : k == "write-cache" ? &s.settings.writeCache
                          : k == "hot-swap"    ? &s.settings.hotSwap
                          : k == "buzzer"      ? &s.settings.buzzer
                          : k == "smart-check" ? &s.settings.smartCheck
                                               : nullptr;
        if (!field)
            return false;
        *field = value;
        return true;
    });
}

void Run(const Args& a)
{
    // Dispatches on the command word. printk with no further words shows the levels; with words,
    // it sets them.
    const std::string& c = a[0];
    if (c == "init")
        Init(a);
    else if (c == "show")
        Print(ShowState);
    else if (c == "events")
        Print(ShowEvents);
    else if (c == "scsi")
        Print(ShowScsi);
    else if (c == "fail-disk" || c == "remove-disk" || c == "insert-disk" || c == "set-smart")
        DiskCommand(a);
    else if (c == "set-battery")
        Battery(a);
    else if (c == "set-fan" || c == "set-temp" || c == "set-power")
        Enclosure(a);
    else if (c == "set-rate")
    {
        Need(a, 1);
        // The rate is parsed before the state opens. "set-rate 0" stores 0, which stops the clock.
        uint32_t rate = Thousandths(a[1]);
        Change([&](SimState& s) { return s.rate = rate, true; });
    }
    else if (c == "step")
    {
        Need(a, 1);
        // step uses the same thousandths unit as the rate, so "step 2.5" passes 2500 to Step.
        uint32_t progress = Thousandths(a[1]);
        Change([&](SimState& s) { return Step(s, progress), true; });
    }
    else if (c == "mount" || c == "devices")
        TextCommand(a);
    else if (c == "driver")
        Driver(a);
    else if (c == "printk" && a.size() == 1)
        Print(ShowPrintk);
    else if (c == "printk")
    {
        // Each level is joined with a trailing blank, so "printk 7 4 1 7" passes "7 4 1 7 ".
        std::string levels;
        for (size_t i = 1; i < a.size(); i++)
            levels += a[i] + " ";
        Change([&](SimState& s) { return SetPrintk(s, levels.c_str()); });
    }
    else if (c == "fault")
        FaultCommand(a);
    else if (c == "garble")
        GarbleCommand(a);
    else if (c == "busy")
    {
        Need(a, 1);
        // Only the exact word "on" turns busy on; any other word turns it off.
        Change([&](SimState& s) { return s.busy = a[1] == "on", true; });
    }
    else if (c == "set")
        Setting(a);
    else
        throw Failure{"unknown command " + c};
}
} // namespace

// With no command, the usage goes to stderr and the exit status is 2. With -h or --help, it goes
// to stdout and the status is 0. A Failure exits with 1, and a completed command exits with 0.
int main(int argc, char** argv)
{
    if (argc < 2 || !strcmp(argv[1], "-h") || !strcmp(argv[1], "--help"))
    {
        fprintf(argc < 2 ? stderr : stdout, kUsage, PresetNames());
        return argc < 2 ? 2 : 0;
    }
    try
    {
        // argv[0] is skipped, so a[0] is the command word.
        Run(Args(argv + 1, argv + argc));
    }
    catch (const Failure& f)
    {
        fprintf(stderr, "zelsim: %s\n", f.message.c_str());
        return 1;
    }
    return 0;
}
