// Keeps the library non-empty while its folder fills.
namespace keq {
int keq_trades_anchor = 0;
}
