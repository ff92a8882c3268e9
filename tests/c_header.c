/* The public header from C: the types, the status codes, the version record
 * and an export call. */
#include <qmtvm.h>
#include <qmtcore.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    const double x[4] = {0.0, 1.0, -745.2, 710.0};
    double y[4];
    qmt32fc c = {1.0f, 2.0f};
    qmt64fc z = {1.0, 2.0};
    const QmtLibraryVersion* v = qmtvmGetLibVersion();
    QmtStatus s = qmtsExp_64f_A53(x, y, 4);
    if (s != QmtStatusOverflow || y[0] != 1.0 || y[2] != 0.0) return 1;
    if (qmtsExp_64f_A53(x, y, 0) != QmtStatusSizeError) return 2;
    if (qmtsExp_64f_A53(NULL, y, 1) != QmtStatusNullPointerError) return 3;
    if (v->major != 5 || strcmp(v->versionText, "5.2") != 0) return 4;
    if (sizeof c != 8 || sizeof z != 16 || threads_omp_of_n_qmt < 1) return 5;
    puts("ok");
    return 0;
}
