#pragma once
// A small terminal for tests, 80 by 25 unless told otherwise: it applies
// the bytes a program sends the way a terminal would, wrapping at its last
// column and scrolling at its last row, and says what it did not
// understand. Rows that a line end at the bottom pushes off the top are
// kept, in order, as a terminal keeps them in its scrollback.
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

struct PtyScreen {
    int rows, cols;
    std::vector<std::string> cell; // rows strings of cols characters
    int row = 1, col = 1;          // 1-based, as the program addresses it
    bool wrap_pending = false;     // written into the last column: the next character wraps
    bool cursor_visible = true;
    std::vector<std::string> scrolled;
    std::string unknown; // sequences and bytes no part of this terminal knows
    std::string partial; // an escape sequence cut between two reads

    explicit PtyScreen(char fill = ' ', int rows_ = 25, int cols_ = 80)
        : rows(rows_), cols(cols_), cell((size_t)rows_, std::string((size_t)cols_, fill))
    {
    }

    std::string line(int r) const
    {
        return cell[(size_t)r - 1];
    }

    // What this terminal shows of a picture drawn from its top left: each
    // row cut to its width, blank beside and below.
    std::vector<std::string> fit(const std::vector<std::string> &picture) const
    {
        std::vector<std::string> shows;
        for (size_t r = 0; r < (size_t)rows; r++) {
            std::string l = r < picture.size() ? picture[r].substr(0, (size_t)cols) : "";
            shows.push_back(l + std::string((size_t)cols - l.size(), ' '));
        }
        return shows;
    }

    void line_feed()
    {
        if (row < rows) {
            row++;
            return;
        }
        scrolled.push_back(cell.front());
        cell.erase(cell.begin());
        cell.emplace_back((size_t)cols, ' ');
    }

    void put(char c)
    {
        if (wrap_pending) {
            col = 1;
            line_feed();
            wrap_pending = false;
        }
        cell[(size_t)row - 1][(size_t)col - 1] = c;
        if (col == cols)
            wrap_pending = true;
        else
            col++;
    }

    // ESC [ params final, or ESC [ ? params final; gives false when the
    // sequence is not complete yet.
    bool csi(const std::string &s, size_t *used)
    {
        size_t i = 2;
        bool is_private = i < s.size() && s[i] == '?';
        if (is_private)
            i++;
        while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';'))
            i++;
        if (i == s.size())
            return false;
        std::string params = s.substr(is_private ? 3 : 2, i - (is_private ? 3 : 2));
        char final = s[i];
        *used = i + 1;
        if (is_private) {
            if (params == "25" && (final == 'l' || final == 'h'))
                cursor_visible = final == 'h';
            else
                unknown += s.substr(0, *used);
        } else if (final == 'H') {
            int r = 1, c = 1;
            if (!params.empty())
                sscanf(params.c_str(), "%d;%d", &r, &c);
            row = r < 1 ? 1 : r > rows ? rows : r;
            col = c < 1 ? 1 : c > cols ? cols : c;
            wrap_pending = false;
        } else if (final == 'C') {
            int n = params.empty() ? 1 : atoi(params.c_str());
            col = col + n > cols ? cols : col + n;
            wrap_pending = false;
        } else if (final == 'J' && params == "2") {
            for (std::string &l : cell)
                l.assign((size_t)cols, ' ');
        } else {
            unknown += s.substr(0, *used);
        }
        return true;
    }

    void feed(const std::string &bytes)
    {
        std::string s = partial + bytes;
        partial.clear();
        size_t i = 0;
        while (i < s.size()) {
            char c = s[i];
            if (c == '\x1b') {
                if (i + 1 == s.size()) {
                    partial = s.substr(i);
                    return;
                }
                if (s[i + 1] != '[') {
                    unknown += s.substr(i, 2);
                    i += 2;
                    continue;
                }
                size_t used;
                if (!csi(s.substr(i), &used)) {
                    partial = s.substr(i);
                    return;
                }
                i += used;
                continue;
            }
            if (c == '\r') {
                col = 1;
                wrap_pending = false;
            } else if (c == '\n') {
                line_feed();
                wrap_pending = false;
            } else if ((unsigned char)c >= 0x20 && (unsigned char)c < 0x7f) {
                put(c);
            } else {
                unknown += c;
            }
            i++;
        }
    }
};
