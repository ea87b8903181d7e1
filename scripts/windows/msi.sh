#!/usr/bin/env bash
# msi.sh DOSSIER_DU_ZIP VERSION SORTIE.msi : le paquet Windows Installer des
# mêmes fichiers que le zip, fait par wixl (msitools) : Program Files\Marvesto,
# une entrée du menu Démarrer avec l'icône, désinstallable depuis les
# paramètres du système.
set -euo pipefail
racine="$(cd "$(dirname "$0")/../.." && pwd)"
boite="$(cd "$1" && pwd)"
version="$2"
sortie="$3"
# Ne change jamais : c'est par lui qu'un MSI plus récent remplace l'ancien.
code_mise_a_jour=75045597-420D-414A-9C01-9744F19D1F1A

# Identifiants stables tirés du chemin : une même place garde son composant
# d'une version à l'autre, comme Windows Installer le veut.
empreinte() { printf 'marvesto/%s' "$1" | md5sum | cut -c1-32; }
guid() {
  local h
  h=$(empreinte "$1" | tr a-f A-F)
  echo "${h:0:8}-${h:8:4}-${h:12:4}-${h:16:4}-${h:20:12}"
}
# Les noms du zip sont les nôtres ; « & » et « < » n'y sont jamais, mais
# un nom reste échappé.
xml() {
  local t=${1//&/&amp;}
  t=${t//</&lt;}
  echo "${t//\"/&quot;}"
}

# wixl ne lit que des chemins relatifs au fichier .wxs : les fichiers et
# l'icône sont vus depuis un dossier de travail.
travail="$(dirname "$sortie")/msi-travail"
rm -rf "$travail"
mkdir -p "$travail"
ln -s "$boite" "$travail/fichiers"
cp "$racine/data/icones/marvesto.ico" "$travail/"
wxs="$travail/marvesto.wxs"
composants=()
# dossier REL INDENTATION : les fichiers puis les sous-dossiers de REL.
dossier() {
  local rel=$1 retrait=$2 chemin f nom id
  chemin="$boite${rel:+/$rel}"
  local source="fichiers${rel:+/$rel}"
  for f in "$chemin"/*; do
    [ -f "$f" ] || continue
    nom=${f##*/}
    id=$(empreinte "${rel:+$rel/}$nom")
    composants+=("c$id")
    echo "$retrait<Component Id=\"c$id\" Guid=\"$(guid "${rel:+$rel/}$nom")\" Win64=\"yes\">"
    if [ -z "$rel" ] && [ "$nom" = marvesto.exe ]; then
      echo "$retrait  <File Id=\"marvesto.exe\" Name=\"marvesto.exe\" Source=\"$(xml "$source/$nom")\" KeyPath=\"yes\"/>"
    else
      echo "$retrait  <File Id=\"f$id\" Name=\"$(xml "$nom")\" Source=\"$(xml "$source/$nom")\" KeyPath=\"yes\"/>"
    fi
    echo "$retrait</Component>"
  done
  for f in "$chemin"/*; do
    [ -d "$f" ] || continue
    nom=${f##*/}
    echo "$retrait<Directory Id=\"d$(empreinte "${rel:+$rel/}$nom/")\" Name=\"$(xml "$nom")\">"
    dossier "${rel:+$rel/}$nom" "$retrait  "
    echo "$retrait</Directory>"
  done
}
[ -f "$boite/marvesto.exe" ] || { echo "pas de marvesto.exe dans $boite" >&2; exit 1; }
# Redirigé, et non dans $(...) : la liste des composants reste remplie.
dossier "" "          " >"$wxs.fichiers"
fichiers=$(cat "$wxs.fichiers")
rm -f "$wxs.fichiers"

{
  cat <<XML
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Marvesto" Language="1036" Codepage="1252" Version="$version"
           Manufacturer="Marvesto" UpgradeCode="$code_mise_a_jour">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             Description="Marvesto $version" Comments="Terminal de test des liaisons industrielles"
             Manufacturer="Marvesto" Languages="1036" SummaryCodepage="1252"/>
    <MajorUpgrade DowngradeErrorMessage="Une version plus récente de Marvesto est déjà installée."/>
    <Media Id="1" Cabinet="marvesto.cab" EmbedCab="yes"/>
    <Icon Id="marvesto.ico" SourceFile="marvesto.ico"/>
    <Property Id="ARPPRODUCTICON" Value="marvesto.ico"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="Marvesto">
$fichiers
        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <Component Id="cRaccourci" Guid="$(guid raccourci)" Win64="yes">
          <Shortcut Id="Raccourci" Name="Marvesto" Description="Terminal de test des liaisons industrielles"
                    Target="[INSTALLDIR]marvesto.exe" WorkingDirectory="INSTALLDIR" Icon="marvesto.ico"/>
          <RegistryValue Root="HKLM" Key="Software\\Marvesto" Name="Raccourci" Type="integer" Value="1"
                         KeyPath="yes"/>
        </Component>
      </Directory>
    </Directory>
    <Feature Id="Marvesto" Title="Marvesto" Level="1">
XML
  for c in "${composants[@]}" cRaccourci; do
    echo "      <ComponentRef Id=\"$c\"/>"
  done
  cat <<XML
    </Feature>
  </Product>
</Wix>
XML
} >"$wxs"
wixl -a x64 -o "$sortie" "$wxs"
rm -rf "$travail"
