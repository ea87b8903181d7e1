#!/usr/bin/python3
"""Répondeur EtherNet/IP des tests : ListIdentity par UDP et par TCP.

Écrit d'après le format publié de l'encapsulation (en-tête de 24 octets,
liste d'éléments CPF, élément d'identité 0x000C). Il écoute sur --adresse,
UDP et TCP au même port (0 : choisi par le système) et écrit "PORT n" dès
qu'il écoute. --second ADRESSE ajoute un second équipement sur ce port, à
cette adresse ; --abime répond une trame dont la longueur ne tombe pas
juste. Chaque demande reçue est écrite ("DEMANDE UDP 6300..."). Il s'arrête quand son entrée standard se ferme, ou après --duree s.
"""
import argparse
import selectors
import socket
import struct
import sys
import time


def identite(args, adresse, port, serie, nom, fabricant, sorte, produit, revision):
    nom = nom.encode("ascii")
    majeure, mineure = (int(x) for x in revision.split("."))
    element = struct.pack("<H", 1)  # version du protocole
    element += struct.pack(">HH4s8x", socket.AF_INET, port, socket.inet_aton(adresse))
    element += struct.pack("<HHHBBHIB", fabricant, sorte, produit, majeure, mineure,
                           args.statut, serie, len(nom))
    element += nom + bytes([args.etat])
    return struct.pack("<HHH", 1, 0x000C, len(element)) + element


def reponse(args, demande, appareil):
    if len(demande) < 24 or struct.unpack_from("<H", demande)[0] != 0x0063:
        return None
    donnees = identite(args, *appareil)
    longueur = len(donnees) + (1 if args.abime else 0)
    # le contexte de la demande revient tel quel
    return struct.pack("<HHII8sI", 0x0063, longueur, 0, 0, demande[12:20], 0) + donnees


def principal():
    p = argparse.ArgumentParser()
    p.add_argument("--adresse", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--nom", default="Adaptateur essai")
    p.add_argument("--serie", type=lambda s: int(s, 0), default=0x12345678)
    p.add_argument("--fabricant", type=int, default=1)
    p.add_argument("--type", type=int, default=0x0C)
    p.add_argument("--produit", type=int, default=65)
    p.add_argument("--revision", default="2.3")
    p.add_argument("--statut", type=lambda s: int(s, 0), default=0x0030)
    p.add_argument("--etat", type=int, default=3)
    p.add_argument("--second", default=None)
    p.add_argument("--nom-second", default="Second appareil")
    p.add_argument("--fabricant-second", type=int, default=47)
    p.add_argument("--type-second", type=int, default=0x0E)
    p.add_argument("--produit-second", type=int, default=1700)
    p.add_argument("--revision-second", default="1.10")
    p.add_argument("--abime", action="store_true")
    p.add_argument("--diffusion", action="store_true",
                   help="écoute sur toutes les adresses (les diffusions arrivent)")
    p.add_argument("--sans-entree", action="store_true",
                   help="ne surveille pas l'entrée standard (seule --duree l'arrête)")
    p.add_argument("--duree", type=float, default=60)
    args = p.parse_args()

    appareils = [(args.adresse, args.serie, args.nom, args.fabricant, args.type, args.produit,
                  args.revision)]
    if args.second:
        appareils.append((args.second, args.serie + 1, args.nom_second, args.fabricant_second,
                          args.type_second, args.produit_second, args.revision_second))
    # port choisi par le système pour la première socket, le même pour les
    # autres : il peut être pris ailleurs en TCP, on recommence alors
    for essai in range(50):
        sel = selectors.DefaultSelector()
        ouvertes = []
        port = args.port
        try:
            for adresse, serie, *reste in appareils:
                u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                # sans SO_REUSEADDR : deux essais ne partagent jamais un port UDP
                ouvertes.append(u)
                u.bind(("0.0.0.0" if args.diffusion else adresse, port))
                port = u.getsockname()[1]
                t = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                ouvertes.append(t)
                t.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                t.bind((adresse, port))
                t.listen(4)
                sel.register(u, selectors.EVENT_READ, ("udp", (adresse, port, serie, *reste)))
                sel.register(t, selectors.EVENT_READ, ("tcp", (adresse, port, serie, *reste)))
            break
        except OSError:
            for o in ouvertes:
                o.close()
            if args.port or essai == 49:
                raise
    if not args.sans_entree:
        sel.register(sys.stdin, selectors.EVENT_READ, ("fin", None))
    print("PORT", port, flush=True)
    limite = time.monotonic() + args.duree
    while time.monotonic() < limite:
        for cle, _ in sel.select(timeout=0.2):
            sorte, appareil = cle.data
            if sorte == "fin":
                if not sys.stdin.readline():
                    return
            elif sorte == "udp":
                demande, pair = cle.fileobj.recvfrom(2048)
                # ce qui est arrivé, pour que l'essai le fasse relire
                print("DEMANDE UDP", demande.hex(), flush=True)
                r = reponse(args, demande, appareil)
                if r:
                    cle.fileobj.sendto(r, pair)
            else:
                c, _ = cle.fileobj.accept()
                c.settimeout(2)
                try:
                    demande = c.recv(24)
                    print("DEMANDE TCP", demande.hex(), flush=True)
                    r = reponse(args, demande, appareil)
                    if r:
                        c.sendall(r)
                except OSError:
                    pass
                c.close()


if __name__ == "__main__":
    principal()
