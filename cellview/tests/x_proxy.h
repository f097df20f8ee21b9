#pragma once
// A display of the test's own in front of an X server: each connection to
// it is passed on to the server byte for byte, until cut() stops reading
// what the clients send, as a server that has gone no longer does. A
// client's next write then fails (EPIPE) before any read of it can find the
// connection closed: the order a dying server leaves to chance.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

class XProxy {
  public:
    // In front of `display` (":N"); display() is "" when no number was free.
    explicit XProxy(const std::string &display) : server(std::stoi(display.substr(1)))
    {
        if (pipe(wake) != 0 || pipe(done) != 0)
            return;
        // Numbers far above those Xvfb picks for itself, in the abstract
        // namespace that Xlib tries first: no file to leave behind.
        for (int n = 30000; n < 30100 && listener < 0; n++) {
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a = address(n, true);
            // An abstract name is as long as its length says, no padding.
            socklen_t size = offsetof(sockaddr_un, sun_path) + 1 + std::strlen(a.sun_path + 1);
            if (bind(fd, reinterpret_cast<sockaddr *>(&a), size) == 0 && listen(fd, 8) == 0) {
                listener = fd;
                number = n;
            } else {
                close(fd);
            }
        }
        if (listener >= 0)
            thread = std::thread([this] { run(); });
    }

    ~XProxy()
    {
        if (thread.joinable() && tell('q'))
            thread.join();
        for (int fd : fds)
            close(fd);
        for (int fd : {listener, wake[0], wake[1], done[0], done[1]})
            if (fd >= 0)
                close(fd);
    }

    std::string display() const
    {
        return listener < 0 ? "" : ":" + std::to_string(number);
    }

    // From here on every client's write fails. What they sent before still
    // reaches the server, and the server's answers still reach them, so no
    // client is left waiting for a reply: its next write is what fails.
    void cut()
    {
        char c;
        if (thread.joinable() && tell('c'))
            while (read(done[0], &c, 1) < 0 && errno == EINTR) {
            }
    }

  private:
    // The socket of display `n`; `abstract`, or the file under /tmp/.X11-unix.
    static sockaddr_un address(int n, bool abstract)
    {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path + (abstract ? 1 : 0), sizeof a.sun_path - 1, "/tmp/.X11-unix/X%d",
                      n);
        return a;
    }

    bool tell(char what)
    {
        return write(wake[1], &what, 1) == 1;
    }

    // fds holds client and server in pairs: what one sends goes to the
    // other. Once cut, the clients are no longer read.
    void run()
    {
        for (;;) {
            std::vector<pollfd> p = {{wake[0], POLLIN, 0}, {cut_off ? -1 : listener, POLLIN, 0}};
            for (size_t k = 0; k < fds.size(); k++)
                p.push_back({cut_off && k % 2 == 0 ? -1 : fds[k], POLLIN, 0});
            if (poll(p.data(), p.size(), -1) < 0)
                continue;
            char what = 0;
            if (p[0].revents && read(wake[0], &what, 1) == 1) {
                if (what == 'q')
                    return;
                cut_clients();
                if (write(done[1], &what, 1) != 1)
                    return;
                continue;
            }
            if (p[1].revents)
                accept_client();
            for (size_t k = 2; k < p.size(); k++)
                if (p[k].revents && !pass_on(k - 2))
                    break; // a pair was closed: the list has changed
        }
    }

    // Shut first, so that no write gets in after the last read.
    void cut_clients()
    {
        cut_off = true;
        for (size_t k = 0; k < fds.size(); k += 2) {
            shutdown(fds[k], SHUT_RD);
            char buf[65536];
            ssize_t n;
            while ((n = recv(fds[k], buf, sizeof buf, MSG_DONTWAIT)) > 0)
                send_all(fds[k + 1], buf, n);
        }
    }

    void accept_client()
    {
        int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        int to = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a = address(server, false);
        if (client < 0 || connect(to, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            close(client);
            close(to);
            return;
        }
        fds.push_back(client);
        fds.push_back(to);
    }

    static bool send_all(int fd, const char *buf, ssize_t n)
    {
        for (ssize_t sent = 0, w; sent < n; sent += w)
            if ((w = send(fd, buf + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL)) <= 0)
                return false;
        return true;
    }

    // Passes on what fds[k] has sent; false when either end closed, and
    // the pair with it.
    bool pass_on(size_t k)
    {
        char buf[65536];
        ssize_t n = read(fds[k], buf, sizeof buf);
        if (n > 0 && send_all(fds[k ^ 1], buf, n))
            return true;
        size_t pair = k & ~static_cast<size_t>(1);
        close(fds[pair]);
        close(fds[pair + 1]);
        fds.erase(fds.begin() + static_cast<long>(pair), fds.begin() + static_cast<long>(pair) + 2);
        return false;
    }

    int server; // the server's display number
    int number = -1, listener = -1, wake[2] = {-1, -1}, done[2] = {-1, -1};
    bool cut_off = false; // touched by the thread alone
    std::vector<int> fds;
    std::thread thread;
};
