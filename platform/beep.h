#pragma once
// The program's beeps: the default beep after a command that ended well, the stop beep when a
// numbered file is missing. By default nothing sounds; the GUI installs a sink that sounds the
// desktop's bell, tests a counting one.

namespace platform {

enum class BeepKind { Default, Stop };

class BeepSink {
public:
    virtual ~BeepSink() = default;
    virtual void Beep(BeepKind kind) = 0;
};

// For tests: counts the beeps of each kind.
class CountingBeepSink : public BeepSink {
public:
    void Beep(BeepKind kind) override { ++(kind == BeepKind::Stop ? stops_ : defaults_); }
    int Defaults() const { return defaults_; }
    int Stops() const { return stops_; }

private:
    int defaults_ = 0;
    int stops_ = 0;
};

// Installs a sink (not owned); null silences the beeps again. Returns the one it replaced.
BeepSink* SetBeepSink(BeepSink* sink);
void Beep(BeepKind kind = BeepKind::Default);

class ScopedBeepSink {
public:
    explicit ScopedBeepSink(BeepSink& sink) : previous_(SetBeepSink(&sink)) {}
    ~ScopedBeepSink() { SetBeepSink(previous_); }
    ScopedBeepSink(const ScopedBeepSink&) = delete;
    ScopedBeepSink& operator=(const ScopedBeepSink&) = delete;

private:
    BeepSink* previous_;
};

} // namespace platform
