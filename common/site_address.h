// The address of the maker's web site, in front of its pages: help, FAQ, the version check and
// the player's logo link. The front end and the player include it. The default lies under a
// name that never resolves, so nothing is opened until a real address is set here.
#ifndef COMMON_SITE_ADDRESS_H
#define COMMON_SITE_ADDRESS_H

#define MAKER_SITE_ADDRESS "http://www.vexa.invalid"

#endif
