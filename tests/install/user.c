/* A user of the installed library: one call of a real and of a complex
 * export, the status codes by their names, and the core module's thread
 * count. Prints "threads N" for the script to compare. */
#include <math.h>
#include <stdio.h>
#include <qmtcore.h>
#include <qmtvm.h>

int main(void) {
  const double x[3] = {0.0, 1.0, 710.0};
  double y[3];
  if (qmtsExp_64f_A53(x, y, 3) != QmtStatusOverflow || y[0] != 1.0 || !isinf(y[2])) {
    fprintf(stderr, "Exp: wrong results or status\n");
    return 1;
  }
  const float f[2] = {1.0f, 0.0f};
  float g[2];
  if (qmtsLn_32f_A24(f, g, 2) != QmtStatusSingularity || g[0] != 0.0f || !isinf(g[1])) {
    fprintf(stderr, "Ln: wrong results or status\n");
    return 1;
  }
  const qmt64fc z[1] = {{1.0, 0.0}};
  qmt64fc w[1];
  if (qmtsSqrt_64fc_A53(z, w, 1) != QmtStatusOk || w[0].re != 1.0 || w[0].im != 0.0) {
    fprintf(stderr, "complex Sqrt: wrong result or status\n");
    return 1;
  }
  if (qmtsExp_64f_A53(x, y, 0) != QmtStatusSizeError) {
    fprintf(stderr, "Exp: a zero length is not a size error\n");
    return 1;
  }
  printf("threads %d\n", (int)qmtcoreGetNumThreads());
  return 0;
}
