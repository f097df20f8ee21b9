#include "playback.h"

#include "console.h"
#include "graphics.h"
#include "stream.h"
#include "title.h"

#include <cstring>

std::FILE *f = nullptr;
int iter = 0;
unsigned char value = 0;
int code = 0;

namespace {

const unsigned char STOP = 0x32; // the stop marker
const int ROWS = 100;
const int COLS = 100;
// The number area holds six digits; the count starts again at 0 rather
// than spill over its right edge.
const int COUNT_LIMIT = 1000000;

const char RUNNING[] = "Press any key to STOP";
const char PAUSED[] = "Press 's' to continue, any other key to finish";

// Past the end of the recording nothing is read and `value` stays.
void read_value()
{
    int c = std::getc(f);
    if (c != EOF)
        value = static_cast<unsigned char>(c);
}

} // namespace

void draw_border()
{
    setcolor(3);
    rectangle(98, 178, 303, 383);
}

void show_number()
{
    char ize[15];
    std::snprintf(ize, sizeof ize, "%d", iter);
    setfillstyle(SOLID_FILL, backgroundcolor);
    bar(420, 180, 480, 190);
    setcolor(13);
    outtextxy(428, 180, ize);
}

bool read_frame()
{
    for (int i = 0; i < ROWS; i++) {
        for (int j = 0; j < COLS; j++) {
            read_value();
            if (value == STOP)
                return false;
            int x = 100 + 2 * j;
            int y = 180 + 2 * i;
            putpixel(x, y, value);
            putpixel(x + 1, y, value);
            putpixel(x, y + 1, value);
            putpixel(x + 1, y + 1, value);
        }
    }
    return true;
}

void pause_prompt()
{
    setfillstyle(SOLID_FILL, backgroundcolor);
    bar(127, 414, 300, 424);
    setcolor(15);
    outtextxy(130, 415, PAUSED);
}

void running_prompt()
{
    setfillstyle(SOLID_FILL, backgroundcolor);
    bar(127, 414, 500, 424);
    setcolor(15);
    outtextxy(130, 415, RUNNING);
}

void play()
{
    for (;;) {
        draw_border();
        show_number();
        if (read_frame()) {
            iter = iter < COUNT_LIMIT - 1 ? iter + 1 : 0;
            if (!kbhit())
                continue;
            getch(); // it only interrupts, whatever key it is
        }
        pause_prompt();
        code = getch();
        if (code != 's')
            break;
        running_prompt();
    }
    closegraph();
}

int view(const char *str)
{
    if (!first_screen())
        return 1;
    int error = 0;
    f = open_stream(str, &error);
    if (!f) {
        closegraph();
        std::fprintf(stderr, "cellview: cannot open \"%s\": %s\n", str, std::strerror(error));
        return 1;
    }
    iter = 0;
    value = 0; // an empty recording shows empty cells
    play();
    return 0;
}

int cellview_main(int argc, char **argv)
{
    const char *str = argc > 1 ? argv[1] : "out.bin";
    clrscr();
    return view(str);
}
