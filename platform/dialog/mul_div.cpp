// MulDiv: the scaling behind dialog units.
#include <platform/dialog.h>

int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  long long product = static_cast<long long>(nNumber) * nNumerator;
  bool negative = (product < 0) != (nDenominator < 0);
  unsigned long long a = product < 0 ? 0ULL - static_cast<unsigned long long>(product) : product;
  unsigned long long b = nDenominator < 0 ? 0ULL - static_cast<unsigned long long>(nDenominator) : nDenominator;
  unsigned long long q = (a + b / 2) / b;  // half away from zero
  if (q > (negative ? 0x80000000ULL : 0x7FFFFFFFULL)) return -1;
  return negative ? static_cast<int>(0LL - static_cast<long long>(q)) : static_cast<int>(q);
}
