// The floor of the key latency: a bare SDL program with the game's window (the same
// size, its surface drawn in software) that answers each key press by filling one
// small rectangle in the other of two colours and presenting only that rectangle.
//   zirvanel_bench_floor X1 Y1 X2 Y2
// The rectangle is given in picture coordinates, as the latency probe's box; the
// window is the picture's 640x480 at the largest whole factor that fits the desktop.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: zirvanel_bench_floor X1 Y1 X2 Y2\n");
        return 2;
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    for (Uint32 type : {SDL_MOUSEMOTION, SDL_KEYUP, SDL_TEXTINPUT}) SDL_EventState(type, SDL_IGNORE);
    SDL_Rect usable;
    int scale = 1;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) scale = std::max(1, std::min(usable.w / 640, usable.h / 480));
    SDL_Window* window = SDL_CreateWindow("Zirvanel floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          640 * scale, 480 * scale, 0);
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr) return 1;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window);
    const int x1 = std::atoi(argv[1]), y1 = std::atoi(argv[2]), x2 = std::atoi(argv[3]), y2 = std::atoi(argv[4]);
    const SDL_Rect box = {x1 * scale, y1 * scale, (x2 - x1 + 1) * scale, (y2 - y1 + 1) * scale};
    const Uint32 colours[2] = {SDL_MapRGB(surface->format, 170, 0, 170), SDL_MapRGB(surface->format, 255, 255, 255)};
    int next = 0;
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0) {
        if (event.type == SDL_QUIT) break;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) SDL_UpdateWindowSurface(window);
        if (event.type != SDL_KEYDOWN) continue;
        if (event.key.keysym.sym == SDLK_q) break;
        SDL_FillRect(surface, &box, colours[next]);
        next = 1 - next;
        SDL_UpdateWindowSurfaceRects(window, &box, 1);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
