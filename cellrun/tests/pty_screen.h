#pragma once
// A small terminal of 80 by 25 for tests: it applies the bytes a program
// sends, the way a terminal would, and says what it did not understand.
// Rows that a line end at the bottom pushes off the top are kept, in order.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct PtyScreen {
    char cell[25][80];
    int row = 1, col = 1;      // 1-based, as the program addresses it
    bool wrap_pending = false; // written into column 80: the next character wraps
    bool cursor_visible = true;
    std::vector<std::string> scrolled;
    std::string unknown; // sequences and bytes no part of this terminal knows
    std::string partial; // an escape sequence cut between two reads

    explicit PtyScreen(char fill = ' ')
    {
        memset(cell, fill, sizeof cell);
    }

    std::string line(int r) const
    {
        return std::string(cell[r - 1], 80);
    }

    void line_feed()
    {
        if (row < 25) {
            row++;
            return;
        }
        scrolled.push_back(line(1));
        memmove(cell[0], cell[1], sizeof cell - sizeof cell[0]);
        memset(cell[24], ' ', 80);
    }

    void put(char c)
    {
        if (wrap_pending) {
            col = 1;
            line_feed();
            wrap_pending = false;
        }
        cell[row - 1][col - 1] = c;
        if (col == 80)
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
            row = r < 1 ? 1 : r > 25 ? 25 : r;
            col = c < 1 ? 1 : c > 80 ? 80 : c;
            wrap_pending = false;
        } else if (final == 'C') {
            int n = params.empty() ? 1 : atoi(params.c_str());
            col = col + n > 80 ? 80 : col + n;
            wrap_pending = false;
        } else if (final == 'J' && params == "2") {
            memset(cell, ' ', sizeof cell);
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
