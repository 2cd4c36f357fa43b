#!/usr/bin/env python3
"""The Kubernetes manifests in deploy/kubernetes, checked offline.

  test_kubernetes.py manifests   the base's objects fit together and fit the image
  test_kubernetes.py render      `kubectl kustomize` renders an overlay that sets
                                 count, name, serial base, device name and image,
                                 and the rendered objects carry them (exit 77,
                                 skipped, without kubectl)
"""

import os
import shutil
import subprocess
import sys
import tempfile

import yaml

HERE = os.path.dirname(os.path.abspath(__file__))
DEPLOY = os.path.normpath(os.path.join(HERE, "..", "..", "deploy"))
BASE = os.path.join(DEPLOY, "kubernetes", "base")
EXAMPLE = os.path.join(DEPLOY, "kubernetes", "example")
SKIP = 77
# What the image declares and runs as (scripts/image.sh, deploy/image).
PORTS = {(10002, "UDP"), (10003, "TCP"), (10004, "UDP"), (8080, "TCP")}
IMAGE_USER = 10001
HEALTH_CHECK = "/usr/bin/orvik-health"
OVERLAY = {"count": 7, "name": "rack-b", "serial": "K41-02000", "device": "Rack-B",
           "image": "registry.example.org/orvik-emulator-headless", "tag": "9.9.9"}


def load(*path):
    with open(os.path.join(*path), encoding="utf-8") as text:
        return list(yaml.safe_load_all(text))


def by_kind(objects):
    return {item["kind"]: item for item in objects if item}


def container_of(statefulset):
    containers = statefulset["spec"]["template"]["spec"]["containers"]
    assert len(containers) == 1, "one container per pod"
    return containers[0]


def env_sources(container):
    return {entry["name"]: entry.get("valueFrom", entry.get("value")) for entry in container["env"]}


def check_objects(statefulset, service, config_map_name):
    """Checks that hold for the base and for every rendering of it."""
    problems = []
    pod = statefulset["spec"]["template"]
    container = container_of(statefulset)
    if statefulset["spec"]["serviceName"] != service["metadata"]["name"]:
        problems.append(f"serviceName {statefulset['spec']['serviceName']} names no Service")
    if service["spec"].get("clusterIP") != "None":
        problems.append("the Service is not headless")
    if service["spec"]["selector"] != statefulset["spec"]["selector"]["matchLabels"]:
        problems.append("the Service selects other pods than the StatefulSet")
    if not statefulset["spec"]["selector"]["matchLabels"].items() <= pod["metadata"]["labels"].items():
        problems.append("the pod template lacks the selector's labels")
    container_ports = {(p["containerPort"], p["protocol"]) for p in container["ports"]}
    service_ports = {(p["port"], p["protocol"]) for p in service["spec"]["ports"]}
    if container_ports != PORTS or service_ports != PORTS:
        problems.append(f"ports {sorted(container_ports)} / {sorted(service_ports)}, expected {sorted(PORTS)}")
    env = env_sources(container)
    token = (env.get("ORVIK_API_TOKEN") or {}).get("secretKeyRef", {})
    if token.get("key") != "token" or not token.get("name"):
        problems.append(f"the API token does not come from a Secret: {env.get('ORVIK_API_TOKEN')}")
    for variable, key in (("ORVIK_SERIAL_BASE", "serial-base"), ("ORVIK_NAME", "device-name")):
        reference = (env.get(variable) or {}).get("configMapKeyRef", {})
        if reference != {"name": config_map_name, "key": key}:
            problems.append(f"{variable} comes from {reference}, expected {config_map_name}/{key}")
    if "$(ORVIK_NAME)" not in container.get("args", []):
        problems.append("the device name is not passed to the program")
    if not env.get("ORVIK_METER_TO", "").startswith("127."):
        problems.append("meters may go to a broadcast address before a controller teaches one")
    readiness = container.get("readinessProbe", {}).get("exec", {}).get("command")
    if readiness != [HEALTH_CHECK] or not os.access(os.path.join(DEPLOY, "image", "orvik-health"), os.X_OK):
        problems.append(f"readiness is not the image's API health check: {readiness}")
    resources = container.get("resources", {})
    for part in ("requests", "limits"):
        if not {"cpu", "memory"} <= set(resources.get(part, {})):
            problems.append(f"resources.{part} lacks cpu or memory")
    security = pod["spec"].get("securityContext", {})
    if not security.get("runAsNonRoot") or security.get("runAsUser") != IMAGE_USER:
        problems.append(f"pods do not run as the image's user {IMAGE_USER}: {security}")
    return problems


def check_base():
    kustomization = load(BASE, "kustomization.yaml")[0]
    objects = by_kind(item for name in kustomization["resources"] for item in load(BASE, name))
    generated = [generator["name"] for generator in kustomization.get("configMapGenerator", [])]
    problems = check_objects(objects["StatefulSet"], objects["Service"], "orvik-devices")
    if generated != ["orvik-devices"]:
        problems.append(f"generated ConfigMaps {generated}")
    literals = dict(line.split("=", 1) for line in kustomization["configMapGenerator"][0]["literals"])
    if set(literals) != {"serial-base", "device-name"}:
        problems.append(f"ConfigMap keys {sorted(literals)}")
    return problems


def render(folder):
    return by_kind(yaml.safe_load_all(subprocess.run(["kubectl", "kustomize", folder], check=True,
                                                     capture_output=True, text=True, timeout=120).stdout))


def write_overlay(folder):
    overlay = {
        "apiVersion": "kustomize.config.k8s.io/v1beta1", "kind": "Kustomization",
        "resources": [os.path.relpath(BASE, folder)],
        "namePrefix": f"{OVERLAY['name']}-",
        "labels": [{"pairs": {"orvik-emulator/fleet": OVERLAY["name"]}, "includeSelectors": True}],
        "replicas": [{"name": "orvik-devices", "count": OVERLAY["count"]}],
        "configMapGenerator": [{"name": "orvik-devices", "behavior": "merge",
                                "literals": [f"serial-base={OVERLAY['serial']}",
                                             f"device-name={OVERLAY['device']}"]}],
        "images": [{"name": "orvik-emulator-headless", "newName": OVERLAY["image"], "newTag": OVERLAY["tag"]}],
    }
    with open(os.path.join(folder, "kustomization.yaml"), "w", encoding="utf-8") as text:
        yaml.safe_dump(overlay, text)


def check_rendered(objects, count, name, serial, device, image):
    statefulset, service, config_map = objects["StatefulSet"], objects["Service"], objects["ConfigMap"]
    problems = check_objects(statefulset, service, config_map["metadata"]["name"])
    if statefulset["metadata"]["name"] != f"{name}-orvik-devices":
        problems.append(f"StatefulSet named {statefulset['metadata']['name']}")
    if statefulset["spec"]["replicas"] != count:
        problems.append(f"{statefulset['spec']['replicas']} replicas, expected {count}")
    if statefulset["spec"]["selector"]["matchLabels"].get("orvik-emulator/fleet") != name:
        problems.append("the selector does not tell this set from others")
    if config_map["data"] != {"serial-base": serial, "device-name": device}:
        problems.append(f"ConfigMap data {config_map['data']}")
    if container_of(statefulset)["image"] != image:
        problems.append(f"image {container_of(statefulset)['image']}, expected {image}")
    return problems


def check_render():
    if not shutil.which("kubectl"):
        print("SKIPPED: kubectl is missing; `kubectl kustomize` renders the manifests")
        sys.exit(SKIP)
    with tempfile.TemporaryDirectory(prefix="orvik-kustomize-") as folder:
        write_overlay(folder)
        problems = check_rendered(render(folder), OVERLAY["count"], OVERLAY["name"], OVERLAY["serial"],
                                  OVERLAY["device"], f"{OVERLAY['image']}:{OVERLAY['tag']}")
    return problems + check_rendered(render(EXAMPLE), 50, "rack-a", "K41-01000", "Rack-A",
                                     "registry.example.org/orvik-emulator-headless:2.0.0")


def main():
    problems = check_base() if sys.argv[1] == "manifests" else check_render()
    for problem in problems:
        print(f"FAIL: {problem}", file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
