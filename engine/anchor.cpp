/*
 * Defines one engine-wide integer with external linkage, initialised to zero.
 */
namespace keq {
int keq_engine_anchor = 0;
}
