#pragma once
// A pseudo-terminal pair: the port under test opens the slave, the test plays the instrument on the
// master.
#include <gtest/gtest.h>

#include <string>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace kelmu_test {

class PtyPair {
public:
    PtyPair() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0)
            path_ = name;
    }
    ~PtyPair() {
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    const std::string& Path() const { return path_; }
    void Send(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // What the port wrote, read until a pause of 100 ms.
    std::string Received() {
        std::string out;
        char chunk[256];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                return out;
            ssize_t n = ::read(master_, chunk, sizeof chunk);
            if (n <= 0)
                return out;
            out.append(chunk, static_cast<std::size_t>(n));
        }
    }
    int Slave() const { return slave_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

} // namespace kelmu_test
