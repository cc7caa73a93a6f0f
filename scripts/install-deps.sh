#!/bin/sh
# Installs the Debian packages the build and the tests need; does nothing
# when they are all present.
set -e
PKGS="cmake g++ make pkg-config
zlib1g-dev libdeflate-dev libjpeg62-turbo-dev libpng-dev libtiff-dev libopenjp2-7-dev
libfontconfig-dev libcairo2-dev libgtk-3-dev libssl-dev
libgtest-dev libgmock-dev libbenchmark-dev
qpdf poppler-utils libxml2-utils openssl xvfb xauth xdotool imagemagick
libtiff-tools libjpeg-turbo-progs jpeginfo libopenjp2-tools pngcheck python3-fonttools
unicode-data python3-cryptography python3-numpy t1utils fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 libtk8.6
fonts-crosextra-carlito fonts-wqy-zenhei fonts-urw-base35 fonts-noto-cjk icc-profiles-free colord-data
python-reportlab-doc libtasn1-doc shared-mime-info python3-pikepdf libreoffice-impress libreoffice-writer pdftk-java
libharfbuzz-bin clang libclang-rt-14-dev lld ghostscript locales"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
if [ -n "$missing" ]; then
  echo "installing:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
# The locale tests run the engine under desktop locales whose decimal
# separator is a comma; each is made once.
for l in de_DE fr_FR; do
  locale -a | grep -qx "$l.utf8" || $SUDO localedef -i "$l" -f UTF-8 "$l.UTF-8"
done
