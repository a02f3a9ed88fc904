/* The least a program can do that keeps a clock on a terminal: wait for
 * the turn of each second with the keyboard in the same wait, and write the
 * new second where a status row would be. bench/idle.sh runs it beside the
 * terminal (IDLE_FLOOR=1) as the floor that this machine's wake-ups and
 * terminal writes cost on their own. */
#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

int main(void) {
  int wake[2];
  if (pipe(wake) != 0) return 1;
  for (;;) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const long us = 1000000 - now.tv_nsec / 1000 + 500;
    const struct timespec wait = {us / 1000000, (us % 1000000) * 1000};
    struct pollfd fds[2] = {{wake[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (ppoll(fds, 2, &wait, NULL) > 0 && (fds[1].revents & POLLIN)) {
      char key[64];
      if (read(STDIN_FILENO, key, sizeof key) <= 0) return 0;
    }
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm tm;
    localtime_r(&now.tv_sec, &tm);
    char text[64];
    const int n = snprintf(text, sizeof text, "\033[12;1H\033[30;47m%2d:%02d:%02d\033[39;49m", tm.tm_hour, tm.tm_min,
                           tm.tm_sec);
    if (write(STDOUT_FILENO, text, (size_t)n) != n) return 1;
  }
}
