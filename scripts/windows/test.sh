#!/usr/bin/env bash
# test.sh [DOSSIER] : construit pour Windows (build.sh), puis lance sous Wine
# les tests qui y ont un sens et l'application elle-même. Un préfixe Wine à
# part dans DOSSIER, un Xvfb à lui, COM5 et COM6 reliés à des
# pseudo-terminaux dont le bout Linux est tests/peers/paire_ports.py, et
# aucun port COM ne menant à un vrai périphérique (/dev/ttyS0 est la console).
set -euo pipefail
racine="$(cd "$(dirname "$0")/../.." && pwd)"
ici="$racine/scripts/windows"
# --construit : build.sh est déjà passé (scripts/test.sh le fait en fond).
lance=0
construit=0
if [ "${1:-}" = "--lance" ]; then
  lance=1
  shift
elif [ "${1:-}" = "--construit" ]; then
  construit=1
  shift
fi
dossier="${1:-$racine/build-windows}"
# Wine veut un préfixe en chemin absolu.
mkdir -p "$dossier"
dossier="$(cd "$dossier" && pwd)"
qt="${MARVESTO_QT_WIN:-$HOME/.cache/marvesto/qt6-mingw-6.4.2}"

if [ "$lance" -eq 0 ]; then
  [ "$construit" -eq 1 ] || "$ici/build.sh" "$dossier"
  # Dans un espace de montage à lui, chaque port série de la machine est
  # remplacé par /dev/null : rien de ce que Wine lance ne peut les ouvrir.
  if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
    exec unshare -m --propagation private "$0" --lance "$dossier" </dev/null
  fi
  exec "$0" --lance "$dossier" </dev/null
fi

for d in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
  [ -e "$d" ] || continue
  mount --bind /dev/null "$d" 2>/dev/null || true
done

export WINEPREFIX="$dossier/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
ports="$dossier/ports"
journaux="$dossier/journaux"
mkdir -p "$ports" "$journaux"
rm -f "$ports"/com* "$ports"/port-tcp* "$journaux"/*

en_windows() { echo "Z:${1//\//\\}"; }

# --- Xvfb à part, le sien -------------------------------------------------
ecran=""
for n in $(seq 91 130); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
    ecran=$n
    break
  fi
done
[ -n "$ecran" ] || { echo "pas d'écran X libre" >&2; exit 1; }
Xvfb ":$ecran" -screen 0 1280x1024x24 -nolisten tcp >"$journaux/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY=":$ecran"

pair=""
arret() {
  [ -n "$pair" ] && kill "$pair" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
}
trap arret EXIT

# --- Préfixe : COM1 à COM20 déclarés avant que rien ne sonde un port -------
fichier_reg="$journaux/ports.reg"
{
  printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n'
  # Vide : le numéro est pris, sans périphérique derrière.
  for n in $(seq 1 20); do
    case $n in
    5 | 6) printf '"COM%d"="%s/com%d"\n' "$n" "$ports" "$n" ;;
    *) printf '"COM%d"=""\n' "$n" ;;
    esac
  done
  # Sans gestionnaire de fenêtres, chaque fenêtre montrée coûterait 2 s.
  printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"Managed"="N"\n'
} >"$fichier_reg"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== Préfixe Wine ($WINEPREFIX)"
  wineboot -i >"$journaux/wineboot.log" 2>&1
fi
wine regedit /S "$(en_windows "$fichier_reg")" >"$journaux/regedit.log" 2>&1
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true

# Le bout Linux de COM5 et COM6 ; les autres liens mènent nulle part.
python3 "$racine/tests/peers/paire_ports.py" "$ports/port-tcp" "$ports/com5" "$ports/com6" \
  >"$journaux/paire.log" 2>&1 &
pair=$!
for _ in $(seq 100); do
  [ -s "$ports/port-tcp" ] && break
  sleep 0.1
done
[ -s "$ports/port-tcp" ] || { cat "$journaux/paire.log"; exit 1; }
export MARVESTO_PAIRE
MARVESTO_PAIRE=$(cat "$ports/port-tcp")

# Un serveur qui reste, sortie redirigée : sinon `wine x | ...` attend sa fin.
wineserver -p >/dev/null 2>&1
wine reg query 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' >"$journaux/serialcomm.log" 2>&1 || true
# Les ports que Wine a trouvés seul prennent les numéros après 20 : ils
# partent, lien et déclaration, avant que l'application ne les voie.
for lien in "$WINEPREFIX"/dosdevices/com*; do
  [ -L "$lien" ] || continue
  n=${lien##*/com}
  if [ "$n" -gt 20 ] 2>/dev/null; then
    rm -f "$lien"
  fi
done
tr -d '\r' <"$journaux/serialcomm.log" | awk '/REG_SZ/ { print $1, $3 }' | while read -r valeur com; do
  n=${com#COM}
  if [ "$n" -gt 20 ] 2>/dev/null; then
    wine reg delete 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "$valeur" /f >/dev/null 2>&1 || true
  fi
done
for lien in "$WINEPREFIX"/dosdevices/com*; do
  [ -L "$lien" ] || continue
  cible=$(readlink -f "$lien" || true)
  case "$cible" in
  "$ports"/* | /dev/pts/*) ;;
  *)
    echo "port COM inattendu : $lien -> $cible" >&2
    exit 1
    ;;
  esac
done

# --- Tests ------------------------------------------------------------------
export WINEPATH
WINEPATH="$(en_windows "$qt/bin");$(en_windows /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(en_windows /usr/x86_64-w64-mingw32/lib)"
export WINEQT_QPA_PLATFORM=offscreen
# Offscreen sous Windows lit ses polices dans un dossier (lib/fonts de Qt,
# sinon des carrés) ; qwindows prend celles du système. On lui donne la
# police d'interface de Wine, Tahoma, comme l'aurait un poste Windows.
polices="$dossier/polices"
mkdir -p "$polices"
cp -f /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$polices"/
export WINEQT_QPA_FONTDIR
WINEQT_QPA_FONTDIR="$(en_windows "$polices")"
export WINEQT_FORCE_STDERR_LOGGING=1
export MARVESTO_CAPTURE
MARVESTO_CAPTURE="$(en_windows "$journaux/fenetre-serie.png")"

echoues=()
passes=0
for exe in "$dossier"/tst_*.exe; do
  nom=$(basename "$exe" .exe)
  journal="$journaux/$nom.txt"
  debut=$(date +%s.%N)
  # L'application, et le test qui la mène comme un utilisateur, parlent au
  # vrai écran (Xvfb), pas offscreen ; l'image de l'écran reste dans les journaux.
  if [ "$nom" = "tst_LancementWin" ] || [ "$nom" = "tst_FenetreSerieWin" ]; then
    env -u WINEQT_QPA_PLATFORM timeout 300 wine "$exe" >"$journal" 2>&1 && r=0 || r=$?
  elif [ "$nom" = "tst_Principa" ]; then
    # Le même écran de bureau que sous Linux (ctest) ; chemin sans lettre de
    # lecteur, le « : » séparant les options de la plate-forme.
    WINEQT_QPA_PLATFORM="offscreen:configfile=$racine/tests/ecran-1080.json" \
      timeout 600 wine "$exe" >"$journal" 2>&1 && r=0 || r=$?
  else
    timeout 600 wine "$exe" >"$journal" 2>&1 && r=0 || r=$?
  fi
  duree=$(echo "$(date +%s.%N) - $debut" | bc)
  bilan=$(grep -a -E '^Totals:' "$journal" | tail -n1 || true)
  printf '%-22s %6.1f s  %s\n' "$nom" "$duree" "${bilan:-sortie $r}"
  if [ "$r" -eq 0 ]; then
    passes=$((passes + 1))
  else
    echoues+=("$nom")
    grep -a -E '^(FAIL|XPASS|QFATAL|QWARN)|Loc:' "$journal" | head -n 30 || tail -n 30 "$journal"
  fi
done
# --- MSI : installé sans question, cible du raccourci lancée, retiré ---------
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dossier/CMakeCache.txt")
msi="$racine/dist/marvesto-$version-windows-x64.msi"
contenu="$racine/dist/marvesto-$version-windows-x64"
essai_msi() {
  local programme="$WINEPREFIX/drive_c/Program Files/Marvesto" lnk reste f
  wine msiexec /i "$(en_windows "$msi")" /qn >"$journaux/msi-installe.log" 2>&1 ||
    { echo "msiexec /i : échec (voir msi-installe.log)"; return 1; }
  # Chaque fichier du zip, et rien que lui, est posé.
  while read -r f; do
    [ -f "$programme/$f" ] || { echo "non installé : $f"; return 1; }
  done < <(cd "$contenu" && find . -type f)
  lnk=$(find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name 'Marvesto.lnk' | head -n1)
  [ -n "$lnk" ] || { echo "pas d'entrée Marvesto dans le menu Démarrer"; return 1; }
  MARVESTO_RACCOURCI="$(en_windows "$lnk")" env -u WINEQT_QPA_PLATFORM timeout 300 \
    wine "$dossier/tst_LancementWin.exe" >"$journaux/msi-lancement.txt" 2>&1 ||
    { grep -a -E '^(FAIL|QFATAL)|Loc:' "$journaux/msi-lancement.txt"; return 1; }
  wine msiexec /x "$(en_windows "$msi")" /qn >"$journaux/msi-retire.log" 2>&1 ||
    { echo "msiexec /x : échec (voir msi-retire.log)"; return 1; }
  reste=$(find "$programme" -type f 2>/dev/null | head -n 5)
  [ -z "$reste" ] || { echo "laissé par la désinstallation : $reste"; return 1; }
  [ ! -e "$lnk" ] || { echo "raccourci laissé : $lnk"; return 1; }
}
debut=$(date +%s.%N)
if essai_msi; then
  passes=$((passes + 1))
  bilan="installé, lancé par son raccourci, retiré"
else
  echoues+=("msi")
  bilan="échec"
fi
printf '%-22s %6.1f s  %s\n' "msi" "$(echo "$(date +%s.%N) - $debut" | bc)" "$bilan"
grep -a -h -B1 -A1 '^XFAIL' "$journaux"/tst_*.txt | grep -a -E 'XFAIL|Loc' | sed 's/^/  (Wine) /' >"$journaux/differences-wine.txt" || true
if [ -s "$journaux/differences-wine.txt" ]; then
  echo "Différences connues de Wine (QEXPECT_FAIL) :"
  grep -a XFAIL "$journaux/differences-wine.txt" | sed 's/^ *(Wine) XFAIL *: */  /' | cut -c1-150
fi
echo "Windows (Wine) : $passes tests passés, ${#echoues[@]} échoués ${echoues[*]:-}"
[ "${#echoues[@]}" -eq 0 ]
