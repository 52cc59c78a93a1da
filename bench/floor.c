/* The least a plain program does for VORTELAN's job, with the same durable
 * steps: `vtfloor INPUT BACKUP` copies INPUT to a new BACKUP inside the host
 * with the disk writes started behind it, commits the backup and its
 * folder, compares the two, cuts INPUT and commits the cut, then reads the
 * backup and writes the list into INPUT with the program's line rules,
 * sending the program's messages (title, one progress line per list line,
 * summary) to standard output, held in large writes. With --commit-list the
 * list's disk writes start behind it too and it is committed at the end.
 *
 * The benchmark (bench/bench.py) sets every run against this one, and a
 * test (tests/test_bench_floor_posix.py) holds its list and its messages
 * to the program's, byte for byte. Linux only; no error handling beyond
 * stopping with status 1, as the inputs are the benchmark's own. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <emmintrin.h>

#define ROOM (256 * 1024)
#define STRETCH (8 * 1024 * 1024)
#define MAX_LINE 32766

static void fail(const char *what) {
  perror(what);
  exit(1);
}

/* ---- Output held in large writes ---- */

struct held {
  int fd;
  size_t used;
  int behind; /* start the disk writes of what went */
  off_t sent, started;
  unsigned char bytes[ROOM];
};

static void send_all(struct held *h) {
  size_t done = 0;
  while (done < h->used) {
    ssize_t n = write(h->fd, h->bytes + done, h->used - done);
    if (n <= 0) fail("write");
    done += (size_t)n;
  }
  h->sent += (off_t)h->used;
  h->used = 0;
  if (h->behind && h->sent - h->started >= 1024 * 1024) {
    sync_file_range(h->fd, h->started, h->sent - h->started, SYNC_FILE_RANGE_WRITE);
    h->started = h->sent;
  }
}

static inline unsigned char *room(struct held *h, size_t n) {
  if (n > ROOM - h->used) send_all(h);
  return h->bytes + h->used;
}

static inline void put(struct held *h, const void *p, size_t n) {
  if (n > ROOM) fail("put");
  memcpy(room(h, n), p, n);
  h->used += n;
}

static struct held list, out;

/* ---- The copy, the commits, the compare and the cut ---- */

static void commit(int fd, const char *name) {
  char folder[4096] = ".";
  const char *slash = strrchr(name, '/');
  if (fsync(fd) != 0) fail("fsync");
  if (slash != NULL) {
    size_t n = slash == name ? 1 : (size_t)(slash - name);
    if (n >= sizeof folder) fail("folder");
    memcpy(folder, name, n);
    folder[n] = '\0';
  }
  int dir = open(folder, O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0) fail("fsync folder");
  close(dir);
}

static void copy(const char *from, const char *to) {
  int in = open(from, O_RDONLY);
  int bak = open(to, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (in < 0 || bak < 0) fail("open for the copy");
  off_t done = 0;
  for (;;) {
    ssize_t n = copy_file_range(in, NULL, bak, NULL, STRETCH, 0);
    if (n < 0) fail("copy_file_range");
    if (n == 0) break;
    sync_file_range(bak, done, n, SYNC_FILE_RANGE_WRITE);
    done += n;
  }
  commit(bak, to);
  close(bak);
  close(in);
}

static void compare(const char *a, const char *b) {
  static unsigned char x[ROOM], y[ROOM];
  int fa = open(a, O_RDONLY), fb = open(b, O_RDONLY);
  if (fa < 0 || fb < 0) fail("open for the compare");
  for (;;) {
    ssize_t n = read(fa, x, ROOM), m = read(fb, y, ROOM);
    if (n < 0 || n != m || memcmp(x, y, (size_t)n) != 0) fail("compare");
    if (n == 0) break;
  }
  close(fa);
  close(fb);
}

/* ---- The messages ---- */

static void title(void) {
  static const char *inner[] = {" V O R T E L A N  v1.0",
                                " ASCII data\xAF" "AutoLISP list format utility ",
                                " (c) 2026 The VORTELAN team", " Keeps a .BAK copy of every file"};
  char rule[41];
  memset(rule, '\xC4', sizeof rule);
  put(&out, "\r\n\r\n\xDA", 5);
  put(&out, rule, 41);
  put(&out, "\xBF\r\n", 3);
  for (int i = 0; i < 4; ++i) {
    char line[41];
    size_t n = strlen(inner[i]);
    memcpy(line, inner[i], n);
    memset(line + n, ' ', 41 - n);
    put(&out, "\xB3", 1);
    put(&out, line, 41);
    put(&out, "\xB3\r\n", 3);
  }
  put(&out, "\xC0", 1);
  put(&out, rule, 41);
  put(&out, "\xD9\r\n\r\n", 5);
}

/* `before`, the count as a number item (a blank, the digits, a blank), `after`. */
static inline void counted(const char *before, size_t nb, uint64_t count, const char *after,
                           size_t na) {
  char digits[24];
  int k = sizeof digits;
  do digits[--k] = (char)('0' + count % 10);
  while ((count /= 10) != 0);
  size_t nd = sizeof digits - (size_t)k;
  unsigned char *p = room(&out, nb + nd + na + 4);
  memcpy(p, before, nb);
  p[nb] = ' ';
  memcpy(p + nb + 1, digits + k, nd);
  p[nb + 1 + nd] = ' ';
  memcpy(p + nb + 2 + nd, after, na);
  p[nb + 2 + nd + na] = '\r';
  p[nb + 3 + nd + na] = '\n';
  out.used += nb + nd + na + 4;
}

/* ---- The conversion ---- */

static unsigned char data[ROOM];
static size_t pos, len;
static int in_fd, ended; /* ended: no more data (the file's end or a 1Ah) */

static int refill(void) {
  if (ended) return 0;
  ssize_t n = read(in_fd, data, ROOM);
  if (n < 0) fail("read");
  pos = 0;
  len = (size_t)n;
  if (n == 0) ended = 1;
  return n > 0;
}

/* The next line into `line`: bytes up to a CR that does not follow an LF,
 * with 00h left out; the LF after that CR is taken too. A 1Ah ends the data. */
static size_t read_line(unsigned char *line) {
  size_t n = 0;
  unsigned char previous = 0;
  for (;;) {
    if (pos == len && !refill()) return n;
    unsigned char *p = data + pos;
    size_t left = len - pos;
    unsigned char *cr = memchr(p, '\r', left);
    size_t m = cr ? (size_t)(cr - p) : left;
    unsigned char *end = memchr(p, 0x1A, m);
    if (end) m = (size_t)(end - p);
    if (m > 0) {
      if (n + m > MAX_LINE) fail("line too long");
      if (memchr(p, 0, m) == NULL) {
        memcpy(line + n, p, m);
        n += m;
      } else {
        for (size_t i = 0; i < m; ++i)
          if (p[i] != 0) line[n++] = p[i];
      }
      previous = p[m - 1];
      pos += m;
    }
    if (end) {
      ended = 1;
      return n;
    }
    if (pos == len) continue;
    ++pos; /* the CR */
    if (previous == '\n') {
      if (n + 1 > MAX_LINE) fail("line too long");
      line[n++] = '\r';
      previous = '\r';
      continue;
    }
    if (pos == len && !refill()) return n;
    if (data[pos] == '\n') ++pos;
    return n;
  }
}

static int more_data(void) {
  if (pos == len && !refill()) return 0;
  if (data[pos] == 0x1A) ended = 1;
  return !ended;
}

/* Where the first byte below 20h lies in the n bytes at p, or n. */
static inline size_t first_control(const unsigned char *p, size_t n) {
  size_t k = 0;
  const __m128i below = _mm_set1_epi8(0x1F);
  for (; k + 16 <= n; k += 16) {
    __m128i x = _mm_loadu_si128((const __m128i *)(p + k));
    int low = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, below), x));
    if (low != 0) return k + (size_t)__builtin_ctz((unsigned)low);
  }
  for (; k < n; ++k)
    if (p[k] < 0x20) return k;
  return n;
}

/* The usual line, taken where it lies: bytes from 20h up, then CR LF, all in
 * the buffer. Its length, or -1 when the next line is another kind. */
static inline long usual_line(const unsigned char **line) {
  const unsigned char *p = data + pos;
  size_t left = len - pos;
  size_t k = first_control(p, left);
  if (k + 1 >= left || p[k] != '\r' || p[k + 1] != '\n') return -1;
  *line = p;
  pos += k + 2;
  return (long)k;
}

int main(int argc, char **argv) {
  int commit_list = argc == 4 && strcmp(argv[1], "--commit-list") == 0;
  if (argc != 3 + commit_list) {
    fprintf(stderr, "usage: vtfloor [--commit-list] INPUT BACKUP\n");
    return 2;
  }
  const char *input = argv[1 + commit_list], *backup = argv[2 + commit_list];
  out.fd = 1;
  title();
  send_all(&out);

  copy(input, backup);
  compare(input, backup);

  in_fd = open(backup, O_RDONLY);
  list.fd = open(input, O_WRONLY);
  if (in_fd < 0 || list.fd < 0) fail("open");
  if (ftruncate(list.fd, 0) != 0) fail("ftruncate");
  commit(list.fd, input);
  list.behind = commit_list;

  static unsigned char line[MAX_LINE + 1];
  uint64_t count = 0;
  /* The progress message, its count kept as digits and counted up in place. */
  char message[64] = "Line number           0 processed...\r\n";
  const size_t last = 22; /* the count's last digit */
  size_t first = last;
  while (more_data()) {
    const unsigned char *text = line;
    long usual = usual_line(&text);
    size_t n = usual >= 0 ? (size_t)usual : read_line(line);
    size_t b = 0;
    while (n > 0 && text[n - 1] == ' ') --n;
    while (b < n && text[b] == ' ') ++b;
    if (b == n) continue;
    size_t k = n - b;
    unsigned char *p = room(&list, k + 6);
    memcpy(p, count == 0 ? "'((" : "  (", 3);
    memcpy(p + 3, text + b, k);
    memcpy(p + 3 + k, ")\r\n", 3);
    list.used += k + 6;
    ++count;
    size_t d = last;
    while (message[d] == '9') message[d--] = '0';
    message[d] = message[d] == ' ' ? '1' : (char)(message[d] + 1);
    if (d < first) first = d;
    /* "Line number", a blank, the digits, a blank, "processed...", CR LF */
    size_t size = 11 + 1 + (last + 1 - first) + 1 + 12 + 2;
    p = room(&out, size);
    memcpy(p, "Line number ", 12);
    memcpy(p + 12, message + first, size - 12);
    out.used += size;
  }
  put(&list, " )\r\n", 4);
  send_all(&list);
  if (commit_list) commit(list.fd, input);
  close(list.fd);
  close(in_fd);
  put(&out, "\r\n", 2);
  counted("FINISHED --", 11, count, "lines processed", 15);
  send_all(&out);
  return 0;
}
