/*
 * Turns each block of 10,000 cell bytes into a picture and presents it in an SDL window.
 * plain_open must succeed first, because it makes the window, renderer and texture that the other
 * functions share. A frame's bytes go into a buffer of colour indices, through PALETTE into the
 * texture, then to the window. The key repaint reads nothing and shows the texture as last filled.
 */
#include "plain_sdl.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>

namespace {

const Uint32 PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

SDL_Window *window;
SDL_Renderer *renderer;
SDL_Texture *texture;
unsigned char screen[480][640];
bool pace;
Uint64 due; // the performance counter when the next frame is to be presented

} // namespace

bool plain_open(bool vsync, bool paced)
{
    pace = paced;
    due = 0; // a schedule of its own, started at its first frame
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 ||
        !(window = SDL_CreateWindow("plain", 0, 0, 640, 480, 0)) ||
        !(renderer = SDL_CreateRenderer(window, -1, vsync ? SDL_RENDERER_PRESENTVSYNC : 0)) ||
        !(texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, 640, 480))) {
        std::fprintf(stderr, "plain: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

void plain_frame(int fd)
{
    unsigned char cells[10000];
    // A short read, even of part of a frame, starts over from the beginning; if that fails too,
    // nothing is presented.
    if (read(fd, cells, sizeof cells) != sizeof cells) {
        lseek(fd, 0, SEEK_SET);
        if (read(fd, cells, sizeof cells) != sizeof cells)
            return;
    }
    for (int k = 0; k < 10000; k++) {
        // Cell 101 is row 1, column 1, so its block starts at x 102, y 182.
        int x = 100 + 2 * (k % 100), y = 180 + 2 * (k / 100);
        screen[y][x] = screen[y][x + 1] = screen[y + 1][x] = screen[y + 1][x + 1] = cells[k] & 15;
    }
    SDL_Rect box = {100, 180, 200, 200};
    void *pixels;
    int pitch;
    if (SDL_LockTexture(texture, &box, &pixels, &pitch) == 0) {
        for (int y = 0; y < 200; y++) {
            // The pitch counts bytes and may exceed 800, so rows are stepped in bytes.
            Uint32 *row = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(pixels) + y * pitch);
            for (int x = 0; x < 200; x++)
                row[x] = 0xFF000000u | PALETTE[screen[180 + y][100 + x]];
        }
        SDL_UnlockTexture(texture);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    // A fixed schedule of 1/60 s steps, started again when a frame behind.
    Uint64 step = SDL_GetPerformanceFrequency() / 60;
    if (SDL_GetPerformanceCounter() > due + step)
        due = SDL_GetPerformanceCounter();
    // The delay rounds down to whole milliseconds: 1.5 ms left sleeps 1, then the loop spins until
    // due.
    for (Uint64 now; pace && (now = SDL_GetPerformanceCounter()) < due;)
        SDL_Delay(static_cast<Uint32>((due - now) * 1000 / SDL_GetPerformanceFrequency()));
    due += step;
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

void plain_repaint_on_key()
{
    SDL_Event e;
    while (SDL_WaitEvent(&e) && e.type != SDL_KEYDOWN) {
    }
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

void plain_close()
{
    // Destroying the renderer also frees its textures, so the texture goes first.
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
