/*
 * Defines one global int with external linkage in namespace keq, starting at zero.
 */
namespace keq {
int keq_platform_anchor = 0;
}
